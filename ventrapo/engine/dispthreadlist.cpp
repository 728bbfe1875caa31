// One row of the batch print run's detail list: a job to check with its message. A job that
// must not be printed again (nothing to print, or printed but not recorded by the service) is a
// warning.
#include <stdio.h>
#include <string.h>

#include "dispthread.h"
#include "errorcodes.h"
#include "errormessage.h"
#include "time64text.h"

int MakeErrorListRow(char* row, size_t size, int errCode, const char* groupName,
                     const char* kaishaName, const char* reportName, const SYSTEMTIME* errTime) {
  char detail[ERROR_MESSAGE_SIZE];
  char message[ERROR_MESSAGE_SIZE];
  memset(detail, 0, sizeof(detail));
  memset(message, 0, sizeof(message));
  FormatSystemTime(errTime, detail);
  MakeErrorMessage(message, errCode, detail);
  // Names come from the server: the row is cut to its buffer rather than run past it.
  snprintf(row, size, "\"%s\",\"%s %s %s\",\"%s\"",
           errCode == 178 || errCode == ERR_RESULT_UNRECORDED ? "警告　　　 " : "エラー　　 ", groupName,
           kaishaName, reportName, message);
  return 0;
}

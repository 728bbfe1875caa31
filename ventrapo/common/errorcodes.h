// The job error codes: what a job ends with (BatPrnJob::ErrCode), what the list request and
// the front threads answer. Their texts are the message table's (errormessage.cpp).
#pragma once

// No usable reply: a sub-thread's body failed (download, result report), or the service
// refused the path registration.
#define ERR_NO_REPLY (-20)
#define ERR_REGIST_FAILED (-21)

// Print data creation and download.
#define ERR_MAKE_FAILED 20
#define ERR_NOT_JSON 21
#define ERR_NO_MEMORY 23
#define ERR_STOPPED 32

// The result report.
#define ERR_RESULT_REFUSED 60  // "StatusCode" missing or other than 0 and -80
#define ERR_RESULT_NOTJSON 61
#define ERR_RESULT_NOMEM 63
// A printed document whose report the service never accepted, whatever ended the report: the
// service lists it again, and it must not be printed twice. Shown as a warning.
#define ERR_RESULT_UNRECORDED 185

// The stop button pressed while the list or the PDF archive was being received.
#define ERR_RECEIVE_CANCELLED 80

// Printing.
#define ERR_PRINTER 95   // the engine knows no printer of that name
#define ERR_OPEN 96      // the engine could not open the data
#define ERR_NODATA 97    // no print data in the store
#define ERR_NOENGINE 99  // no report engine in this thread

// The PDF archive download.
#define ERR_FILE_NOT_CHOSEN 100
#define ERR_PDF_DOWNLOAD 110

// The list request's own answers.
#define ERR_LIST_PRINTED 130      // already printed (information)
#define ERR_LIST_NO_DB 131        // the print server cannot reach its database
#define ERR_LIST_EXCHANGE 132     // invalid exchange with the print server
#define ERR_LIST_NO_SERVER 133    // the print server is unreachable
#define ERR_LIST_NOT_RECEIVED 177

// Jobs the list marks as failed.
#define ERR_NO_ZEIMU_DATA 171     // no tax data: the report is the blue return statement

// Print data creation answered by the service, and printing.
#define ERR_MAKE_NO_REPLY 172
#define ERR_MAKE_PARAMETER 173
#define ERR_MAKE_SYSTEM 174
#define ERR_POLLING_USED_UP 175
#define ERR_PRINT 176             // printing failed

// A list value too long for the field that carries it onward: the job is not run.
#define ERR_STAFF_TOO_LONG 179    // TantoNCD
#define ERR_PATH_TOO_LONG 180     // FilePath
#define ERR_SERVER_TOO_LONG 181   // PrnSvrName
// A carried value with a character that Shift-JIS cannot hold: sent as "?", it would name
// another job, member, document, server or printer. The job is not run.
#define ERR_VALUE_NOT_SJIS 182

// The printer inventory: the print server did not answer while the printers (183) or a printer's
// trays (184) were read. Nothing is registered.
#define ERR_PRINTERS_NO_SERVER 183
#define ERR_TRAYS_NO_SERVER 184

// The service's exclusion code -1 to -26 as ERR_EXCLUSION minus that code (201 to 226);
// ERR_EXCLUSION itself for a code outside that range.
#define ERR_EXCLUSION 200

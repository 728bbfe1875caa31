// A job's print server may take its requests to another host, never off HTTPS.
#include "prnsvrcheck.h"

#include "crackurl.h"
#include "debuglog.h"
#include "sjistext.h"
#include "threadslot.h"

// Only a slot whose ComServer_HttpOrHttps is 1 is checked; a null, empty or "null" name passes as
// it is, as does a name whose cracked URL reports HTTPS.
const char* PrnSvrName_Checked(int slot, const char* prnSvrName) {
  if (prnSvrName == nullptr || ThreadSlot_CheckIndex(slot) != 0) return prnSvrName;
  if (g_ThreadSlots[slot].ComServer_HttpOrHttps != 1) return prnSvrName;
  if (prnSvrName[0] == 0 || SjisCompareNoCase(prnSvrName, "null") == 0) return prnSvrName;
  char host[256], path[256];
  int port = 0, https = 0;
  CrackServerUrl(prnSvrName, host, &port, &https, path);
  if (https == 1) return prnSvrName;
  DebugLog("PrnSvrName指定を拒否 HTTPSからHTTPへは切り替えません PrnSvrName=%s Server=%s", prnSvrName,
           g_ThreadSlots[slot].ComServer);
  // The empty name keeps the job's requests on the ComServer host.
  return "";
}

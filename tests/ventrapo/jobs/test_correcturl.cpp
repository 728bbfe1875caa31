// The request path and server: ComServer's path and a job's print server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "correcturl.h"
#include "debuglog.h"
#include "testsupport.h"

namespace {

// One row of the table: the inputs CorrectServerUrl gets, then the path, server, scheme and port
// it must leave behind.
struct UrlCase {
  const char* name;
  const char* comServerPath;
  const char* defaultPath;
  // The file name put after the ComServer path: "/ctx" with "BatchMain.action" gives
  // "/ctx/BatchMain.action".
  const char* action;
  // Per the table, "" and "null" in any letter case also count as no print server, so the slot's
  // server stays.
  const char* prnSvrName;  // null: none
  int fromHttps;           // the ComServer's scheme
  // expected
  const char* param;
  const char* server;
  // Expected scheme: 1 for HTTPS, 0 for HTTP. An HTTP print server under an HTTPS ComServer still
  // leaves 1 and "svc.local".
  int https;
  int port;
};

// Every case starts from the slot's server "svc.local" on port 8443, over HTTPS (1) or HTTP (0).
const UrlCase kCases[] = {
    {"no ComServer path", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr, 1,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"ComServer path /", "/", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr, 1,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"ComServer path of the service", "/Ruvix/print/", "/Ruvix/print/BatchMain.action", "BatchMain.action",
     nullptr, 1, "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"one segment", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr, 1,
     "/ctx/BatchMain.action", "svc.local", 1, 8443},
    {"one segment and slash", "/ctx/", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr, 1,
     "/ctx/BatchMain.action", "svc.local", 1, 8443},
    {"creation under a path", "/ctx/", "/Ruvix/print/Batch.action", "Batch.action", nullptr, 1,
     "/ctx/Batch.action", "svc.local", 1, 8443},
    {"empty print server", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", "", 1,
     "/ctx/BatchMain.action", "svc.local", 1, 8443},
    {"print server null", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "null", 1,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"print server NuLL", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "NuLL", 1,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"print server with a path", "/ctx/", "/Ruvix/print/BatchMain.action", "BatchMain.action",
     "http://prn.local:8080/Ruvix/print", 0, "/Ruvix/print/BatchMain.action", "prn.local", 0, 8080},
    {"print server path for the creation", "", "/Ruvix/print/Batch.action", "Batch.action",
     "http://prn.local:8080/p/", 0, "/p/Batch.action", "prn.local", 0, 8080},
    {"print server path /", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", "http://prn.local:81/", 0,
     "/ctx/BatchMain.action", "prn.local", 0, 81},
    {"print server without a path", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "https://prn.local",
     1, "/Ruvix/print/BatchMain.action", "prn.local", 1, 443},
    // Off HTTPS never: the request stays with the ComServer host, scheme, port and path.
    {"plain print server under HTTPS", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action",
     "http://prn.local:8080/p/", 1, "/ctx/BatchMain.action", "svc.local", 1, 8443},
    {"print server without a scheme under HTTPS", "", "/Ruvix/print/Batch.action", "Batch.action", "prn.local/p/",
     1, "/Ruvix/print/Batch.action", "svc.local", 1, 8443},
    {"HTTPS print server under HTTP", "", "/Ruvix/print/BatchMain.action", "BatchMain.action",
     "https://prn.local:9443/p", 0, "/p/BatchMain.action", "prn.local", 1, 9443},
};

// Runs every row in one test; each row is told apart in failure output by its name.
TEST(CorrectServerUrl, Table) {
  vstest::TempDir dir;
  // Points the debug log into the temporary folder, so each call's log lines land there rather
  // than in a shared place.
  SetDebugLogFolder((dir.path() + "/").c_str());
  for (const UrlCase& c : kCases) {
    char param[CORRECTURL_BUF], server[CORRECTURL_BUF];
    // The default path is the starting content of param, which CorrectServerUrl rewrites in place;
    // it is copied anew for each row.
    strcpy(param, c.defaultPath);
    strcpy(server, "svc.local");
    // Each row starts from the ComServer's own scheme and port 8443. The call then overwrites
    // https and port through their pointers.
    int https = c.fromHttps, port = 8443;
    // Every row expects 0. The results come back only through param, server, https and port.
    EXPECT_EQ(CorrectServerUrl(c.comServerPath, param, c.action, c.prnSvrName, &https, &port, server), 0);
    EXPECT_STREQ(param, c.param) << c.name;
    EXPECT_STREQ(server, c.server) << c.name;
    EXPECT_EQ(https, c.https) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
  // Clears the log folder before dir goes out of scope, so later tests do not write into it.
  SetDebugLogFolder("");
}

}  // namespace

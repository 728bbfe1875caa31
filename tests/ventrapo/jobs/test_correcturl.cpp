// The request path and server: ComServer's path and a job's print server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "correcturl.h"
#include "debuglog.h"
#include "testsupport.h"

namespace {

struct UrlCase {
  const char* name;
  const char* comServerPath;
  const char* defaultPath;
  const char* action;
  const char* prnSvrName;  // null: none
  // expected
  const char* param;
  const char* server;
  int https;
  int port;
};

// Every case starts from the slot's server "svc.local" over HTTPS on port 8443.
const UrlCase kCases[] = {
    {"no ComServer path", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"ComServer path /", "/", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"ComServer path of the service", "/Ruvix/print/", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr,
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"one segment", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr, "/ctx/BatchMain.action",
     "svc.local", 1, 8443},
    {"one segment and slash", "/ctx/", "/Ruvix/print/BatchMain.action", "BatchMain.action", nullptr,
     "/ctx/BatchMain.action", "svc.local", 1, 8443},
    {"creation under a path", "/ctx/", "/Ruvix/print/Batch.action", "Batch.action", nullptr, "/ctx/Batch.action",
     "svc.local", 1, 8443},
    {"empty print server", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", "", "/ctx/BatchMain.action",
     "svc.local", 1, 8443},
    {"print server null", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "null",
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"print server NuLL", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "NuLL",
     "/Ruvix/print/BatchMain.action", "svc.local", 1, 8443},
    {"print server with a path", "/ctx/", "/Ruvix/print/BatchMain.action", "BatchMain.action",
     "http://prn.local:8080/Ruvix/print", "/Ruvix/print/BatchMain.action", "prn.local", 0, 8080},
    {"print server path for the creation", "", "/Ruvix/print/Batch.action", "Batch.action",
     "http://prn.local:8080/p/", "/p/Batch.action", "prn.local", 0, 8080},
    {"print server path /", "/ctx", "/Ruvix/print/BatchMain.action", "BatchMain.action", "http://prn.local:81/",
     "/ctx/BatchMain.action", "prn.local", 0, 81},
    {"print server without a path", "", "/Ruvix/print/BatchMain.action", "BatchMain.action", "https://prn.local",
     "/Ruvix/print/BatchMain.action", "prn.local", 1, 443},
};

TEST(CorrectServerUrl, Table) {
  vstest::TempDir dir;
  SetDebugLogFolder((dir.path() + "/").c_str());
  for (const UrlCase& c : kCases) {
    char param[CORRECTURL_BUF], server[CORRECTURL_BUF];
    strcpy(param, c.defaultPath);
    strcpy(server, "svc.local");
    int https = 1, port = 8443;
    EXPECT_EQ(CorrectServerUrl(c.comServerPath, param, c.action, c.prnSvrName, &https, &port, server), 0);
    EXPECT_STREQ(param, c.param) << c.name;
    EXPECT_STREQ(server, c.server) << c.name;
    EXPECT_EQ(https, c.https) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
  SetDebugLogFolder("");
}

}  // namespace

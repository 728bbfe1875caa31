#include <gtest/gtest.h>

#include <string>

#include "crackurl.h"
#include "sjischar.h"

namespace {

struct CrackCase {
  const char* url;
  const char* host;
  int port;
  int https;
  const char* path;
};

TEST(CrackServerUrlTest, Table) {
  const std::string long255(255, 'h'), long254(254, 'h');
  const std::string atLimit = "http://" + long254 + "/p";
  const std::string overLimit = "http://" + long255 + "/p";
  const CrackCase cases[] = {
      {"https://example.test", "example.test", 443, 1, ""},
      {"http://example.test:8080/svc/x", "example.test", 8080, 0, "/svc/x"},
      {"https://h:8443/ctx", "h", 8443, 1, "/ctx"},
      {"http://h/a/b?q=1#frag", "h", 80, 0, "/a/b"},
      {"HTTPS://H/", "H", 443, 1, "/"},
      {"ftp://files.test/x", "files.test", 21, 0, "/x"},
      {"http://user:secret@h:81/p", "h", 81, 0, "/p"},
      {"http://[::1]:8443/v6", "[::1]", 8443, 0, "/v6"},
      {"example.test/path", "", 0, 0, ""},
      {"", "", 0, 0, ""},
      {"http://h:99999/", "", 0, 0, ""},
      {"http://h:80x/", "", 0, 0, ""},
      {atLimit.c_str(), long254.c_str(), 80, 0, "/p"},
      {overLimit.c_str(), "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    char host[256] = "stale", path[256] = "stale";
    int port = -1, https = -1;
    EXPECT_EQ(CrackServerUrl(c.url, host, &port, &https, path), 0) << c.url;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(https, c.https) << c.url;
    EXPECT_STREQ(path, c.path) << c.url;
  }
}

TEST(CrackServerUrlTest, PathBufferIsOptional) {
  char host[256];
  int port = 0, https = 0;
  EXPECT_EQ(CrackServerUrl("https://h:9/x", host, &port, &https, nullptr), 0);
  EXPECT_STREQ(host, "h");
  EXPECT_EQ(port, 9);
  EXPECT_EQ(https, 1);
}

TEST(SjisCharTypeTest, ClassesDependOnTheWalkFromTheStart) {
  const char text[] = "\x82\xA0\x41";
  EXPECT_EQ(GetSjisCharType(text, 0), 1);
  EXPECT_EQ(GetSjisCharType(text, 1), 2);
  EXPECT_EQ(GetSjisCharType(text, 2), 0);
  EXPECT_EQ(GetSjisCharType(text, 9), 0);  // past the end: the class of the last byte
  EXPECT_EQ(GetSjisCharType("", 0), 0);

  // 83 5C is one character (the 0x5C is a trail byte); 5C after an ASCII byte is a backslash.
  const char so[] = "a\x83\x5C\\";
  unsigned char types[8] = {};
  EXPECT_EQ(GetSjisCharTypes(so, types), 0);
  EXPECT_EQ(types[0], 0);
  EXPECT_EQ(types[1], 1);
  EXPECT_EQ(types[2], 2);
  EXPECT_EQ(types[3], 0);

  // A lead byte followed by a byte outside the trail range: that byte is a single character
  // and is not tested as a lead byte; half-width katakana are single bytes.
  const char odd[] = "\x81\x20\xB1\x81";
  EXPECT_EQ(GetSjisCharTypes(odd, types), 1);
  EXPECT_EQ(types[1], 0);
  EXPECT_EQ(types[2], 0);
  EXPECT_EQ(types[3], 1);
  EXPECT_EQ(GetSjisCharType(odd, 3), 1);
  EXPECT_EQ(GetSjisCharType("\x81\x81\x81", 2), 1);
  EXPECT_EQ(GetSjisCharType("\x81\x81\x81", 1), 2);
}

}  // namespace

// The request form: escaping, the body of every request the control sends, and the unquoted
// values that must be decimal integers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "debuglog.h"
#include "logtext.h"
#include "reqform.h"
#include "testsupport.h"

namespace {

// Shift-JIS "表" is 0x95 0x5C: its trail byte is the code of the backslash.
const std::string kHyo = "\x95\x5C";
// A value that needs every escape.
const std::string kNasty = "O'R\"e\\a&b%c+d" + kHyo;
// Each request body ends in "&checksum=" and this text, so the expected bodies below are built
// from it instead of repeating it.
const std::string kCk = g_ReqFormChecksum;

// A null result from EscapeParamValue comes back as "<null>", so a failed escape shows up as a
// mismatched string in the expectation instead of a crash.
std::string Esc(const std::string& v, int quote) {
  ExStr out;
  const char* r = EscapeParamValue(&out, v.c_str(), quote);
  return r ? std::string(r) : std::string("<null>");
}

// The quote argument picks which quote gets a backslash. With a quote, each backslash is also
// doubled. With 0, only the percent forms apply (%26, %25, a lowercase %2b). The 0x5C inside kHyo
// is never doubled because it follows the lead byte 0x95, while a lone backslash between two kHyo
// pairs is doubled.
TEST(EscapeParamValue, EscapesByteByByteAndLeavesDoubleByteCharactersAlone) {
  struct Case {
    std::string value;
    int quote;
    std::string want;
  } cases[] = {
      {kNasty, '\'', "O\\'R\"e\\\\a%26b%25c%2bd" + kHyo},
      {kNasty, '"', "O'R\\\"e\\\\a%26b%25c%2bd" + kHyo},
      {kNasty, 0, "O'R\"e\\a%26b%25c%2bd" + kHyo},  // outside the object text: percent forms only
      {kHyo + "\\" + kHyo, '\'', kHyo + "\\\\" + kHyo},
      {"", '\'', ""},
      {"\x95", '\'', "\x95"},                // a lead byte at the end stays as it is
      {"\x95'", '\'', "\x95\\'"},            // 0x27 is no trail byte: still a quote
      {"{}:,[]", '\'', "{}:,[]"},            // structure characters of a value are data
  };
  // Streaming c.value names the input of the failing case.
  for (const auto& c : cases) EXPECT_EQ(Esc(c.value, c.quote), c.want) << c.value;
}

TEST(EscapeParamValue, Utf8TextsAreEscapedByteByByte) {
  // UTF-8 "あ" is E3 81 82; read as Shift-JIS, 0x82 would pair with the backslash behind it.
  ExStr out;
  ASSERT_NE(EscapeParamValueEx(&out, "\xE3\x81\x82\\\"", '"', 0), nullptr);
  // Here the backslash after 0x82 does not pair with it. It becomes two backslashes and the double
  // quote becomes backslash-quote, so the three UTF-8 bytes are followed by four escape bytes.
  EXPECT_STREQ(out.text, "\xE3\x81\x82\\\\\\\"");
}

TEST(ReqForm, ChecksumIsThirtyTwoHexDigits) {
  ASSERT_EQ(kCk.size(), 32u);
  // The cast keeps isxdigit from seeing a negative char.
  for (char c : kCk) EXPECT_TRUE(isxdigit(static_cast<unsigned char>(c))) << c;
}

// The fixture sends the debug log into a fresh temporary folder so a test can read the log back.
// body_ is reused by each builder call within a test.
class ReqBody : public ::testing::Test {
 protected:
  void SetUp() override { SetDebugLogFolder((dir_.path() + "/").c_str()); }
  void TearDown() override { SetDebugLogFolder(""); }
  vstest::TempDir dir_;
  ExStr body_;
};

// The user "u&1+%" appears as "u%261%2b%25" in every body.
const char kUser[] = "u&1+%";
// The user is percent-escaped in the form field, while quotes would stay as they are.
const std::string kUserEsc = "userid=u%261%2b%25";
// This is kNasty escaped for single-quoted text inside param, the same as the first table case
// above.
const std::string kNastySq = "O\\'R\"e\\\\a%26b%25c%2bd" + kHyo;
const std::string kNastyDq = "O'R\\\"e\\\\a%26b%25c%2bd" + kHyo;

TEST_F(ReqBody, EveryProgramIdentifierHasItsExactBody) {
  // The last argument is written unquoted as SoshikiKbn:2, while the other values are
  // single-quoted.
  ASSERT_EQ(ReqBody_PrinterSurvey(&body_, kUser, kNasty.c_str(), "K&1", "2"), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={'ProgID':'UTL805110','RequestVersion':'0100','SocietyNCD':'" + kNastySq +
                "','KaishaNCD':'K%261','SoshikiKbn':2}&checksum=" + kCk);

  const std::string nameUtf8 = "P\"\xE3\x81\x82\\";  // UTF-8 with a quote and a backslash
  PrinterRegEntry entries[] = {{nameUtf8.c_str(), "T+1", 3, 1}, {"B", "", -1, 2}};
  // This body quotes with double quotes, so the name's quote and backslash are escaped in that
  // style and the single quote of "pc'1" stays. The negative TrayNo is written unquoted as -1.
  ASSERT_EQ(ReqBody_PrinterRegist(&body_, kUser, "S1", "K1", "-1", "pc'1", entries, 2), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={\"ProgID\":\"UTL805120\",\"RequestVersion\":\"0100\",\"SocietyNCD\":\"S1\","
                       "\"KaishaNCD\":\"K1\",\"SoshikiKbn\":-1,\"CliName\":\"pc'1\",\"PrinterData\":["
                       "{\"PrnName\":\"P\\\"\xE3\x81\x82\\\\\",\"TrayName\":\"T%2b1\",\"TrayNo\":3,\"Sort\":1},"
                       "{\"PrnName\":\"B\",\"TrayName\":\"\",\"TrayNo\":-1,\"Sort\":2}]}&checksum=" +
                kCk);

  // A null entry list with a count of 0 gives an empty PrinterData array.
  ASSERT_EQ(ReqBody_PrinterRegist(&body_, kUser, "S1", "K1", "0", "pc", nullptr, 0), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={\"ProgID\":\"UTL805120\",\"RequestVersion\":\"0100\",\"SocietyNCD\":\"S1\","
                       "\"KaishaNCD\":\"K1\",\"SoshikiKbn\":0,\"CliName\":\"pc\",\"PrinterData\":[]}&checksum=" +
                kCk);

  ASSERT_EQ(ReqBody_BatPrnList(&body_, kUser, "4711"), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={'ProgID':'UTL805210','RequestVersion':'0100','JobID':4711}&checksum=" + kCk);

  ASSERT_EQ(ReqBody_RsiPathRegist(&body_, kUser, kNasty.c_str(), "R&1", ""), 0);
  EXPECT_EQ(std::string(body_.text), kUserEsc + "&param={'ProgID':'UTL805220','RequestVersion':'0100','TantoNCD':'" +
                                         kNastySq + "','PrnReqID':'R%261','FilePath':''}&checksum=" + kCk);

  // FileData is double-quoted inside an otherwise single-quoted object, so its " gets a backslash
  // and its ' stays. The + becomes %2b, while / and = pass unchanged.
  ASSERT_EQ(ReqBody_LogUpload(&body_, kUser, "T'1", "20240102030405_RorAZevo", "QUJD+/==\"'"), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={'ProgID':'UTL805230','RequestVersion':'0100','TantoNCD':'T\\'1',"
                       "'FileName':'20240102030405_RorAZevo','FileData':\"QUJD%2b/==\\\"'\"}&checksum=" +
                kCk);

  // Each of the three backslashes is doubled, so two leading ones become four. This body also has
  // a space before the closing brace.
  ASSERT_EQ(ReqBody_RsiDownload(&body_, kUser, "\\\\srv\\a.rsi", kNasty.c_str()), 0);
  EXPECT_EQ(std::string(body_.text), kUserEsc + "&param={'ProgID':'UTL805310','RequestVersion':'0100',"
                                                "'FilePath':'\\\\\\\\srv\\\\a.rsi','PrnReqID':'" +
                                         kNastySq + "' }&checksum=" + kCk);

  ASSERT_EQ(ReqBody_PrintResult(&body_, kUser, "T1", kNasty.c_str(), 9, 12), 0);
  EXPECT_EQ(std::string(body_.text), kUserEsc + "&param={'ProgID':'UTL805320','RequestVersion':'0100','TantoNCD':'T1',"
                                                "'PrnReqID':'" +
                                         kNastySq + "','PrnSts':9,'PrnPage':12}&checksum=" + kCk);

  // A leading minus is accepted, so DLID goes out as -42.
  ASSERT_EQ(ReqBody_PdfDownload(&body_, kUser, "-42"), 0);
  EXPECT_EQ(std::string(body_.text),
            kUserEsc + "&param={'ProgID':'UTL805330','RequestVersion':'0100','DLID':-42}&checksum=" + kCk);

  // This body has no param object and no checksum. Both values get only the percent forms, so
  // quotes and backslashes stay.
  ASSERT_EQ(ReqBody_RsiMake(&body_, kNasty.c_str(), "T'&1"), 0);
  EXPECT_EQ(std::string(body_.text), "printid=O'R\"e\\a%26b%25c%2bd" + kHyo + "&userid=T'%261");
}

TEST_F(ReqBody, UnquotedValuesMustBeDecimalIntegers) {
  // A page value that is not a number would otherwise add or override keys of the request.
  const char* bad[] = {"", "-", "1,'ProgID':'UTL805330'", "12a", " 1", "1 ", "+1", "0x10", "１"};
  // Each value is rejected with REQFORM_NOTNUMBER by all four builders. The cases are an empty
  // value, a sign alone, an injected key, a trailing letter, spaces, a plus sign, a hex form and a
  // full-width digit.
  for (const char* v : bad) {
    EXPECT_EQ(ReqBody_BatPrnList(&body_, kUser, v), REQFORM_NOTNUMBER) << v;
    EXPECT_EQ(ReqBody_PdfDownload(&body_, kUser, v), REQFORM_NOTNUMBER) << v;
    EXPECT_EQ(ReqBody_PrinterSurvey(&body_, kUser, "S", "K", v), REQFORM_NOTNUMBER) << v;
    PrinterRegEntry e = {"P", "T", 1, 1};
    EXPECT_EQ(ReqBody_PrinterRegist(&body_, kUser, "S", "K", v, "pc", &e, 1), REQFORM_NOTNUMBER) << v;
  }
  // "2147483648" is above the 32-bit int range yet accepted, so the check reads the digits, not
  // the range.
  const char* good[] = {"0", "-0", "-12", "0012", "2147483648"};
  for (const char* v : good) EXPECT_EQ(ReqBody_BatPrnList(&body_, kUser, v), 0) << v;
  std::string log = vstest::ReadDebugLogUtf8(dir_.path());
  // The counts are at least 1 because the loop rejects nine values per builder. The SoshikiKbn
  // message comes from both PrinterSurvey and PrinterRegist.
  EXPECT_GE(vstest::CountLines(log, "JobIDが整数ではありません"), 1);
  EXPECT_GE(vstest::CountLines(log, "DLIDが整数ではありません"), 1);
  EXPECT_GE(vstest::CountLines(log, "SoshikiKbnが整数ではありません"), 1);
}

}  // namespace

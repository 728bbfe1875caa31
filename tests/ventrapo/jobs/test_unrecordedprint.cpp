// A document that printed but whose result the service never took: through the control, with
// the report engine and the embedded printer set, the detail list shows it as printed and not to
// be printed again, and the log names it; a document that did not print keeps its own message.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "errormessage.h"
#include "logtext.h"
#include "printjob.h"
#include "runkit.h"
#include "scenario.h"
#include "screen_fixture.h"
#include "service.h"
#include "time64text.h"

namespace {

using screentest::Sjis;

const char kPrinter[] = "Office A4";

class UnrecordedPrint : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
    ASSERT_TRUE(vtprun::AddPrinters({kPrinter}, vtprun::kTwoTrays, &why)) << why;
  }

  // Result reports per job id, with the print status each carried.
  std::map<std::string, std::vector<std::string>> Reports() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& r : sim_->Requests())
      if (r.prog == "UTL805320") out[r.Param("PrnReqID")].push_back(r.Param("PrnSts"));
    return out;
  }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir.path() + "/"); }

  std::unique_ptr<servicesim::ServiceSim> sim_;
  vstest::ScopedEnv print_{"VS_PLAT_PRINT", "embedded"};
  vtprun::ReportEngine engine_;
};

std::string Job(const std::string& id) {
  return R"({"PrnReqID":")" + id + R"(","PrnName":")" + kPrinter +
         R"(","TrayNo":"258","TrayName":"Lower Tray","ReportName":"Report )" + id + R"(","pdf":{"pages":1}})";
}

// P1 prints and every try of its result report is dropped; D2's download is dropped, so it
// fails with no print data and is reported as failed; P3 prints and is reported.
TEST_F(UnrecordedPrint, APrintedDocumentTheServiceNeverRecordedIsShownAsPrinted) {
  sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(
      R"({"jobs":[)" + Job("P1") + "," + Job("D2") + "," + Job("P3") +
          R"(],"replies":[{"match":{"prog":"UTL805320","PrnReqID":"P1"},"drop":true},
                          {"match":{"prog":"UTL805310","PrnReqID":"D2"},"drop":true}]})",
      ""));
  Put(&Cpelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim_->port()) + "/Ruvix/print/");
  Put(&Cpelboprn::put_UserID, "u1");
  Put(&Cpelboprn::put_JobID, "77");
  Put(&Cpelboprn::put_WorkFolder, dir.path() + "/");
  EXPECT_EQ(ctl->put_PollingRetryCount(1), S_OK);
  Put(&Cpelboprn::put_Command, "ExecBatPrint");

  ASSERT_TRUE(WaitFor([this] { return g_GamenMode == 5 && Shown(222); })) << Log();
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);
  using Sts = std::vector<std::string>;
  // P1's report was tried as often as the client tries, and never answered.
  EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"P1", {"1", "1", "1"}}, {"D2", {"9"}}, {"P3", {"1"}}}));
  const std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 結果未送信 PrnReqID=P1\r"), 1) << log;
  EXPECT_EQ(vstest::CountLines(log, "結果未送信"), 1) << log;

  ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
  ASSERT_TRUE(WaitFor([&] { return Text(214) == Sjis("一括印刷帳票数  3件　　　　確認事項  2件"); })) << Log();
  plat::WindowInfo list = Info(210);
  ASSERT_EQ(list.listView.rows.size(), 2u);
  for (const auto& row : list.listView.rows) ASSERT_EQ(row.texts.size(), 3u);
  const std::vector<std::string>& printed = list.listView.rows[0].texts;
  EXPECT_EQ(printed[0], Sjis("警告　　　 "));
  EXPECT_NE(printed[1].find("Report P1"), std::string::npos);
  EXPECT_EQ(printed[2], Sjis("印刷は完了しましたが、結果がサーバーに記録されていません。"
                             "一括印刷状況確認で印刷済みと表示されるまで再度印刷しないでください。"));
  // The document without print data keeps the message of its own failure.
  const BatPrnJob unprinted = vtprun::ListJobs().at(1);
  EXPECT_EQ(unprinted.ErrCode, 97);
  const std::vector<std::string>& failed = list.listView.rows[1].texts;
  EXPECT_EQ(failed[0], Sjis("エラー　　 "));
  EXPECT_NE(failed[1].find("Report D2"), std::string::npos);
  char detail[ERROR_MESSAGE_SIZE] = {}, message[ERROR_MESSAGE_SIZE] = {};
  FormatSystemTime(&unprinted.ErrTime, detail);
  MakeErrorMessage(message, unprinted.ErrCode, detail);
  EXPECT_EQ(failed[2], message);
  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
}

}  // namespace

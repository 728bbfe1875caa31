// The print stage with the real report engine and the print facility: what a job's settings
// become at a printer (a private CUPS server's backend, or the embedded printer set's record),
// and what bad print data ends as.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "batprnlist.h"
#include "dataprint.h"
#include "debuglog.h"
#include "enginedouble.h"
#include "errorcodes.h"
#include "logtext.h"
#include "ole.h"
#include "printjob.h"
#include "privatecups.h"
#include "rsidatas.h"
#include "runkit.h"
#include "scenario.h"
#include "sharedmem.h"
#include "testsupport.h"
#include "threadslot.h"

namespace {

const int SLOT = 4;

// A malformed PDF, which the service's PDF maker cannot make: a page tree that names each of its
// `pages` pages `mentions` times.
std::string PdfRepeatingItsPages(int pages, int mentions) {
  std::vector<std::string> objs;
  std::string kids;
  for (int i = 0; i < pages; i++)
    for (int m = 0; m < mentions; m++) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages * mentions) +
                 " >>");
  for (int i = 0; i < pages; i++) {
    std::string text = "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                   std::to_string(4 + 2 * i) +
                   " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                   "/BaseFont /Helvetica >> >> >> >>");
    objs.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                   "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    snprintf(line, sizeof(line), "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

int PageCount(const std::string& pdf) {
  QPDF q;
  q.processMemoryFile("printed", pdf.data(), pdf.size());
  return (int)q.getAllPages().size();
}

BatPrnJob DueJob(const std::string& id, const std::string& printer) {
  BatPrnJob j;
  memset(&j, 0, sizeof(j));
  snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", id.c_str());
  snprintf(j.PrnName, sizeof(j.PrnName), "%s", printer.c_str());
  snprintf(j.TrayName, sizeof(j.TrayName), "Lower Tray");
  j.TrayNo = 258;  // the printer's second tray as the inventory registered it: bin 257 plus 1
  j.Duplex = 2;
  j.Orientation = 2;
  j.DataMakeState = BATPRN_STATE_DONE;
  j.PathRegState = BATPRN_STATE_DONE;
  j.DataLoadState = BATPRN_STATE_DONE;
  snprintf(j.Title, sizeof(j.Title), "job %s", id.c_str());
  return j;
}

// The report engine registered in this test's root folder, as its installer would register it.
class PrintRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    SharedMem_Init();
    ThreadSlots_Clear();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
  }
  void TearDown() override {
    CoUninitialize();
    SharedMem_Term();
    SetDebugLogFolder("");
  }
  void Add(const BatPrnJob& job, const std::string& data) {
    RSIDatas_Lock();
    ASSERT_EQ(RSIDatas_Store(job.PrnReqID, data.data(), data.size()), 0);
    RSIDatas_Unlock();
    BatPrnList_Add(&job);
  }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  vtprun::ReportEngine engine_;
};

// The print road on a private CUPS server with the queue "Office_A4", chosen as the print
// facility's back end.
class PrintRoadOnCups : public PrintRoad {
 protected:
  void SetUp() override {
    PrintRoad::SetUp();
    std::string missing = vstest::PrivateCups::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(cups_.Start({"Office_A4"}), "");
  }

  vstest::PrivateCups cups_;
  vstest::ScopedEnv server_{"CUPS_SERVER", cups_.socket()};
  vstest::ScopedEnv backend_{"VS_PLAT_PRINT", "cups"};
};

TEST_F(PrintRoadOnCups, ThreePagesDuplexLandscapeFromTheSecondTrayReachTheCupsBackend) {
  Add(DueJob("REQ-CUPS", "office_a4"), servicesim::MakePdf({.pages = 3}));
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  BatPrnJob out = vtprun::ListJobs().at(0);
  EXPECT_EQ(out.ErrCode, 0);
  EXPECT_EQ(out.PrnPage, 3);

  std::vector<vstest::BackendJob> jobs = cups_.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "Office_A4");
  EXPECT_EQ(jobs[0].Option("InputSlot"), "Lower");
  EXPECT_EQ(jobs[0].Option("sides"), "two-sided-long-edge");
  EXPECT_EQ(jobs[0].Option("orientation-requested"), "4");
  EXPECT_EQ(PageCount(jobs[0].document), 3);
}

TEST_F(PrintRoadOnCups, AQueueThatRefusesJobsFailsTheJobWithTheReasonInTheLog) {
  ASSERT_EQ(cups_.Reject("Office_A4", "maintenance"), "");
  Add(DueJob("REQ-REJECTED", "Office_A4"), servicesim::MakePdf({.pages = 1}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(vtprun::ListJobs().at(0).ErrCode, ERR_PRINT);
  EXPECT_NE(err.find("refused the job: Destination \"Office_A4\" is not accepting jobs. (maintenance)"),
            std::string::npos)
      << err;
  std::string log = vstest::ReadDebugLogUtf8(dir_.path());
  EXPECT_EQ(vstest::CountLines(log, "job REQ-REJECTED 結果=-7 理由=Destination \"Office_A4\" is not "
                                    "accepting jobs. (maintenance)"),
            1)
      << log;
}

// A print server that hangs (frozen, yet taking connections) costs one answer bound, not one per
// job: the first job waits for it and names it, each later one gives up within a few seconds,
// every job's line names the server's state, and once the server runs again the next run prints.
TEST_F(PrintRoadOnCups, AHungPrintServerCostsOneWaitNotOnePerJob) {
  const std::string pdf = servicesim::MakePdf({.pages = 1});
  Add(DueJob("REQ-BEFORE", "Office_A4"), pdf);
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  EXPECT_EQ(vtprun::ListJobs().at(0).ErrCode, 0);

  ASSERT_EQ(cups_.Pause(), "");
  const std::string state = "CUPS server " + cups_.socket() + " not answering (no answer within ";
  const int kLater = 5;
  DWORD laterMs = 0;
  std::string errFirst, errLater;
  {
    vstest::FastClock fast(10);  // the 30 s answer bound is 3 s of real time
    SharedMem_Reset();
    Add(DueJob("REQ-FIRST", "Office_A4"), pdf);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DataPrintMain(SLOT), 0);
    errFirst = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vtprun::ListJobs().at(0).ErrCode, ERR_PRINTER);

    SharedMem_Reset();
    for (int i = 0; i < kLater; i++) Add(DueJob("REQ-LATER-" + std::to_string(i), "Office_A4"), pdf);
    ::testing::internal::CaptureStderr();
    DWORD start = GetTickCount();
    EXPECT_EQ(DataPrintMain(SLOT), 0);
    laterMs = GetTickCount() - start;
    errLater = ::testing::internal::GetCapturedStderr();
  }
  // On the layer's clock: a wait of the answer bound per job would be 150 s.
  EXPECT_LT(laterMs, kLater * 5000u) << "a few seconds per job";
  EXPECT_NE(errFirst.find(state + "30 s)"), std::string::npos) << errFirst;
  EXPECT_EQ(errFirst.find("not answering"), errFirst.rfind("not answering")) << errFirst;
  EXPECT_EQ(errLater.find("not answering"), std::string::npos) << "named once: " << errLater;
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), (size_t)kLater);
  std::string log = vstest::ReadDebugLogUtf8(dir_.path());
  EXPECT_EQ(vstest::CountLines(log, "job REQ-FIRST 印刷対象プリンター検索失敗 理由=" + state + "30 s)"), 1) << log;
  for (int i = 0; i < kLater; i++) {
    SCOPED_TRACE(jobs[i].PrnReqID);
    EXPECT_EQ(jobs[i].ErrCode, ERR_PRINTER);
    std::string line =
        std::string("job ") + jobs[i].PrnReqID + " 印刷対象プリンター検索失敗 理由=" + state + "1 s)";
    EXPECT_EQ(vstest::CountLines(log, line), 1) << log;
  }

  ASSERT_EQ(cups_.Resume(), "");
  SharedMem_Reset();
  Add(DueJob("REQ-AFTER", "Office_A4"), pdf);
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  EXPECT_EQ(vtprun::ListJobs().at(0).ErrCode, 0);
  std::vector<vstest::BackendJob> printed = cups_.WaitJobs(2);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].title, "REQ-BEFORE");
  EXPECT_EQ(printed[1].title, "REQ-AFTER");
}

TEST_F(PrintRoad, TheSameJobOnTheEmbeddedPrinterSet) {
  vstest::ScopedEnv backend("VS_PLAT_PRINT", "embedded");
  plat::EmbeddedPrinter printer;
  printer.name = "Office A4";
  printer.bins = {{256, "Upper Tray"}, {257, "Lower Tray"}, {258, "Manual Feed"}};
  std::string why;
  ASSERT_TRUE(plat::AddEmbeddedPrinter(printer, &why)) << why;

  Add(DueJob("REQ-EMB", "OFFICE a4"), servicesim::MakePdf({.pages = 3}));
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  BatPrnJob out = vtprun::ListJobs().at(0);
  EXPECT_EQ(out.ErrCode, 0);
  EXPECT_EQ(out.PrnPage, 3);

  std::vector<plat::EmbeddedJob> jobs = plat::EmbeddedJobs("Office A4");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].record["bin"], "257");
  EXPECT_EQ(jobs[0].record["binname"], "Lower Tray");
  EXPECT_EQ(jobs[0].record["duplex"], "2");
  EXPECT_EQ(jobs[0].record["orientation"], "2");
  EXPECT_EQ(jobs[0].record["pages"], "3");
  EXPECT_EQ(PageCount(vstest::ReadFile(jobs[0].pdf_path)), 3);
}

// A job naming a printer by the "?" form of a name Shift-JIS cannot hold (what an inventory that
// altered names would have registered) prints nowhere: it fails as a job for an unknown printer
// does. A printer really named so prints its own jobs, and names the code page holds print.
TEST_F(PrintRoad, AJobNamingTheAlteredFormOfANamePrintsNowhere) {
  vstest::ScopedEnv backend("VS_PLAT_PRINT", "embedded");
  const std::vector<std::string> printers = {"Pr😀", "Pr🙂", "Q😀", "Q?", "経理ｱ～"};
  std::string why;
  for (const std::string& name : printers) ASSERT_TRUE(plat::AddEmbeddedPrinter({name, false, "", {}}, &why)) << why;
  struct Case {
    std::string job;      // the job's printer, UTF-8
    int err;
    std::string printer;  // where it prints, "" nowhere
  } cases[] = {
      {"Pr?", ERR_PRINTER, ""},
      {"Q?", 0, "Q?"},
      {"経理ｱ～", 0, "経理ｱ～"},
  };
  std::string pdf = servicesim::MakePdf({.pages = 1});
  for (size_t i = 0; i < std::size(cases); i++) {
    BatPrnJob job = DueJob("J" + std::to_string(i), vstest::Sjis(cases[i].job));
    job.TrayNo = 1;
    snprintf(job.TrayName, sizeof(job.TrayName), "%s", vstest::Sjis("トレイ情報無し").c_str());
    Add(job, pdf);
  }
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), std::size(cases));
  std::map<std::string, size_t> printed;
  for (size_t i = 0; i < jobs.size(); i++) {
    SCOPED_TRACE(cases[i].job);
    EXPECT_EQ(jobs[i].ErrCode, cases[i].err);
    if (!cases[i].printer.empty()) printed[cases[i].printer]++;
  }
  for (const std::string& name : printers) EXPECT_EQ(plat::EmbeddedJobs(name).size(), printed[name]) << name;
}

TEST_F(PrintRoad, BadPrintDataEndsTheJobWithItsCode) {
  vstest::ScopedEnv backend("VS_PLAT_PRINT", "embedded");
  plat::EmbeddedPrinter printer;
  printer.name = "Office A4";
  ASSERT_TRUE(plat::AddEmbeddedPrinter(printer));

  std::string good = servicesim::MakePdf({.pages = 3});
  struct Case {
    const char* id;
    std::string data;
  } cases[] = {
      {"NOT-PDF", "<html><body>503 Service Unavailable</body></html>"},
      {"TRUNCATED", good.substr(0, good.size() / 3)},
      {"EMPTY", ""},
      {"NOT-BASE64", good},  // its stored text is spoiled below
      {"PAGE-REPEATED", PdfRepeatingItsPages(1, 6)},
      {"GOOD", good},
  };
  for (const Case& c : cases) {
    BatPrnJob job = DueJob(c.id, "Office A4");
    job.TrayNo = 1;
    snprintf(job.TrayName, sizeof(job.TrayName), "%s", vstest::Sjis("トレイ情報無し").c_str());
    Add(job, c.data);
  }
  // A store entry whose text is not Base64 at all.
  RSIDatas_Lock();
  char* text = nullptr;
  ASSERT_EQ(RSIDatas_Find("NOT-BASE64", &text), 0);
  memcpy(text, "*** not base64 ***", 19);
  RSIDatas_Unlock();

  EXPECT_EQ(DataPrintMain(SLOT), 0);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), 6u);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(jobs[i].PrnReqID);
    EXPECT_EQ(jobs[i].ErrCode, 96);
    EXPECT_EQ(jobs[i].PrintState, BATPRN_STATE_DONE);
    EXPECT_NE(jobs[i].ErrTime.wYear, 0);
  }
  // A failed open leaves nothing open: the good job after them prints only itself.
  EXPECT_EQ(jobs[5].ErrCode, 0);
  EXPECT_EQ(jobs[5].PrnPage, 3);
  std::vector<plat::EmbeddedJob> printed = plat::EmbeddedJobs("Office A4");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].record["pages"], "3");
  EXPECT_EQ(printed[0].record["bin"], "0");
}

}  // namespace

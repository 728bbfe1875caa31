// The engine's printers and PrintOut over the embedded printer set: the list with its bins,
// values put on a printer that stay with it, and jobs printed with the settings in force.
#include <gtest/gtest.h>

#include "enginefixture.h"
#include "pdfsamples.h"
#include "printjob.h"

namespace {

using vstest::Disp;
using vstest::Var;

// Printer names and bin names the way the spooler hands them out: the ANSI code page.
class EnginePrint : public vstest::EngineTest {
 protected:
  void SetUp() override {
    AddPrinter({.name = "Office Laser", .bins = {{1, "Upper"}, {2, "Lower"}, {7, "Auto"}}});
    AddPrinter({.name = "経理部プリンタ"});
    AddPrinter({.name = "Branch Copier",
                .connection = true,
                .server = "srv01",
                .bins = {{256, "上段トレイ"}, {257, "下段トレイ"}}});
    vstest::EngineTest::SetUp();
  }

  void AddPrinter(const plat::EmbeddedPrinter& p) {
    std::string error;
    ASSERT_TRUE(plat::AddEmbeddedPrinter(p, &error)) << error;
  }

  // Item(index) of a fresh Printers fetch, as the callers do for every access.
  Disp Item(LONG index) {
    Disp printers = engine_.Object(DISPID_RE_PRINTERS);
    return printers ? printers.Object(DISPID_RE_ITEM, {Var::Int(index)}) : Disp();
  }
  // The index of the printer with that name (UTF-8), or -1.
  LONG IndexOf(const std::string& name) {
    Disp printers = engine_.Object(DISPID_RE_PRINTERS);
    LONG count = printers ? printers.Long(DISPID_RE_COUNT) : 0;
    for (LONG i = 0; i < count; ++i)
      if (Item(i).Text(DISPID_RE_PRINTERNAME) == name) return i;
    return -1;
  }

  vstest::ScopedEnv backend_{"VS_PLAT_PRINT", "embedded"};
};

TEST_F(EnginePrint, PrintersAreLocalOnesThenConnectionsWithTheirBins) {
  Disp printers = engine_.Object(DISPID_RE_PRINTERS);
  ASSERT_EQ(printers.Long(DISPID_RE_COUNT), 3);
  EXPECT_EQ(Item(2).Text(DISPID_RE_PRINTERNAME), "Branch Copier");
  const struct {
    const char* name;
    LONG source;
    const char* source_name;
  } expected[] = {
      {"Office Laser", 1, "Upper"},
      {"経理部プリンタ", 0, ""},
      {"Branch Copier", 256, "上段トレイ"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    LONG i = IndexOf(e.name);
    ASSERT_GE(i, 0);
    Disp p = Item(i);
    EXPECT_EQ(p.Long(DISPID_RE_DEFAULTSOURCE), e.source);
    EXPECT_EQ(p.Text(DISPID_RE_SOURCENAME), e.source_name);
    EXPECT_EQ(p.Long(DISPID_RE_DUPLEX), 1);
    EXPECT_EQ(p.Long(DISPID_RE_ORIENTATION), 1);
    EXPECT_EQ(p.Long(DISPID_RE_PAPERSIZE), 9);
    EXPECT_EQ(p.Text(DISPID_RE_PAPERNAME), "A4");
  }

  // An index outside the list is refused; a VT_I4 index works as the VT_INT one does.
  Var none;
  EXPECT_EQ(printers.Invoke(DISPID_RE_ITEM, DISPATCH_PROPERTYGET, {Var::Int(3)}, &none.v),
            DISP_E_EXCEPTION);
  EXPECT_EQ(printers.Invoke(DISPID_RE_ITEM, DISPATCH_PROPERTYGET, {Var::Int(-1)}, &none.v),
            DISP_E_EXCEPTION);
  EXPECT_EQ(printers.Object(DISPID_RE_ITEM, {Var::Long(2)}).Text(DISPID_RE_PRINTERNAME),
            "Branch Copier");
}

TEST_F(EnginePrint, ValuesPutOnAPrinterStayForTheEnginesLife) {
  LONG laser = IndexOf("Office Laser");
  ASSERT_GE(laser, 0);
  {
    Disp p = Item(laser);
    EXPECT_EQ(p.Put(DISPID_RE_DEFAULTSOURCE, Var::Short(2)), S_OK);
    EXPECT_EQ(p.Put(DISPID_RE_DUPLEX, Var::Long(3)), S_OK);
    EXPECT_EQ(p.Put(DISPID_RE_ORIENTATION, Var::Long(2)), S_OK);
    // Values the print facility cannot print with are refused and change nothing.
    EXPECT_EQ(p.Put(DISPID_RE_DUPLEX, Var::Long(4)), DISP_E_EXCEPTION);
    EXPECT_EQ(p.Put(DISPID_RE_DUPLEX, Var::Long(0)), DISP_E_EXCEPTION);
    EXPECT_EQ(p.Put(DISPID_RE_ORIENTATION, Var::Long(3)), DISP_E_EXCEPTION);
  }
  Disp again = Item(laser);
  EXPECT_EQ(again.Long(DISPID_RE_DEFAULTSOURCE), 2);
  EXPECT_EQ(again.Text(DISPID_RE_SOURCENAME), "Lower");
  EXPECT_EQ(again.Long(DISPID_RE_DUPLEX), 3);
  EXPECT_EQ(again.Long(DISPID_RE_ORIENTATION), 2);
  // Other printers keep theirs, and so does a fresh engine.
  EXPECT_EQ(Item(IndexOf("Branch Copier")).Long(DISPID_RE_DUPLEX), 1);
  Disp other = NewEngine();
  Disp fresh = other.Object(DISPID_RE_PRINTERS).Object(DISPID_RE_ITEM, {Var::Int(laser)});
  EXPECT_EQ(fresh.Long(DISPID_RE_DEFAULTSOURCE), 1);
  EXPECT_EQ(fresh.Long(DISPID_RE_DUPLEX), 1);
  // An item outlives its engine and still reaches that engine's printer.
  Disp kept = Item(laser);
  engine_ = Disp();
  EXPECT_EQ(kept.Long(DISPID_RE_DUPLEX), 3);
}

TEST_F(EnginePrint, DefaultSourceIsABinNumberOrElseAPosition) {
  const struct {
    const char* printer;
    short put;
    const char* source_name;
  } cases[] = {
      {"Office Laser", 7, "Auto"},    // a bin number
      {"Office Laser", 2, "Lower"},   // a bin number, although position 2 is "Auto"
      {"Office Laser", 0, "Upper"},   // no bin 0: position 0
      {"Office Laser", 9, ""},        // neither
      {"Office Laser", -1, ""},
      {"Branch Copier", 0, "上段トレイ"},  // positions, as an inventory walks the bins
      {"Branch Copier", 1, "下段トレイ"},
      {"Branch Copier", 257, "下段トレイ"},
      {"経理部プリンタ", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.put));
    LONG i = IndexOf(c.printer);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Item(i).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(c.put)), S_OK);
    Disp p = Item(i);
    EXPECT_EQ(p.Long(DISPID_RE_DEFAULTSOURCE), c.put);
    EXPECT_EQ(p.Text(DISPID_RE_SOURCENAME), c.source_name);
  }
}

TEST_F(EnginePrint, PrintOutPrintsTheDocumentWithTheSettingsInForce) {
  const std::string pdf = vstest::MakePdf({.pages = 3, .title = "Invoice"});
  ASSERT_EQ(OpenBase64(vstest::Base64Of(pdf)), RE_OK);
  LONG laser = IndexOf("Office Laser");
  ASSERT_GE(laser, 0);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(7)), S_OK);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DUPLEX, Var::Long(2)), S_OK);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_ORIENTATION, Var::Long(2)), S_OK);
  ASSERT_EQ(engine_.Put(DISPID_RE_PRINTMODE, Var::Long(1)), S_OK);

  // The name as the job carries it, in other letter case.
  EXPECT_EQ(PrintOut("OFFICE laser", "REQ-0001"), RE_OK);
  // A position selects its bin's number; the printer's duplex and orientation go back.
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(0)), S_OK);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DUPLEX, Var::Long(1)), S_OK);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_ORIENTATION, Var::Long(1)), S_OK);
  EXPECT_EQ(PrintOut("Office Laser", "REQ-0002"), RE_OK);
  // -1, no tray, prints on the printer's own default bin.
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(-1)), S_OK);
  EXPECT_EQ(PrintOut("Office Laser", "REQ-0003"), RE_OK);
  // A printer without bins prints on its own default.
  EXPECT_EQ(PrintOut("経理部プリンタ", "請求書"), RE_OK);

  auto jobs = plat::EmbeddedJobs("Office Laser");
  ASSERT_EQ(jobs.size(), 3u);
  const struct {
    const char *title, *bin, *binname, *duplex, *orientation;
  } expected[] = {{"REQ-0001", "7", "Auto", "2", "2"},
                  {"REQ-0002", "1", "Upper", "1", "1"},
                  {"REQ-0003", "0", "", "1", "1"}};
  for (size_t j = 0; j < 3; ++j) {
    SCOPED_TRACE(expected[j].title);
    auto& r = jobs[j].record;
    EXPECT_EQ(r["title"], expected[j].title);
    EXPECT_EQ(r["bin"], expected[j].bin);
    EXPECT_EQ(r["binname"], expected[j].binname);
    EXPECT_EQ(r["duplex"], expected[j].duplex);
    EXPECT_EQ(r["orientation"], expected[j].orientation);
    EXPECT_EQ(r["pages"], "3");
    EXPECT_EQ(vstest::ReadFile(jobs[j].pdf_path), pdf);
  }
  auto plain = plat::EmbeddedJobs("経理部プリンタ");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].record["title"], "請求書");
  EXPECT_EQ(plain[0].record["bin"], "0");
}

TEST_F(EnginePrint, PrintOutFailuresAreResultsAndPrintNothing) {
  ASSERT_EQ(OpenBase64(vstest::Base64Of(vstest::MakePdf({.pages = 2}))), RE_OK);
  EXPECT_EQ(PrintOut("No Such Printer", "REQ-1"), RE_E_NOPRINTER);
  EXPECT_EQ(PrintOut("", "REQ-1"), RE_E_NOPRINTER);
  LONG laser = IndexOf("Office Laser");
  ASSERT_GE(laser, 0);
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(9)), S_OK);
  EXPECT_EQ(PrintOut("Office Laser", "REQ-2"), RE_E_BADBIN);
  EXPECT_TRUE(plat::EmbeddedJobs("Office Laser").empty());
  // The document stays open: the next try, with a bin that exists, prints.
  ASSERT_EQ(Item(laser).Put(DISPID_RE_DEFAULTSOURCE, Var::Short(2)), S_OK);
  EXPECT_EQ(PrintOut("Office Laser", "REQ-3"), RE_OK);
  EXPECT_EQ(plat::EmbeddedJobs("Office Laser").size(), 1u);
}

TEST_F(EnginePrint, ARepairedDocumentPrintsRepaired) {
  std::string pdf = vstest::MakePdf({.pages = 2});
  size_t digits = pdf.find_first_of("0123456789", pdf.rfind("startxref"));
  pdf[digits] = pdf[digits] == '1' ? '2' : '1';
  ASSERT_EQ(OpenBase64(vstest::Base64Of(pdf)), RE_OK);
  ASSERT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN | RE_FLAG_REPAIRED);
  ASSERT_EQ(PrintOut("Office Laser", "mended"), RE_OK);
  auto jobs = plat::EmbeddedJobs("Office Laser");
  ASSERT_EQ(jobs.size(), 1u);
  // What the printer got reads without any repair.
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENDOCUMENT, {Var::Text(jobs[0].pdf_path)}, DISPATCH_METHOD),
            RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN);
  EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 2);
}

}  // namespace

// Opening print documents: Base64 text or a file holding a PDF, its page count and information
// texts, and the refusals for everything else.
#include <gtest/gtest.h>

#include <algorithm>

#include "base64of.h"
#include "base64text.h"
#include "comobj.h"
#include "enginefixture.h"
#include "scenario.h"
#include "winreg.h"

namespace {

using vstest::Disp;
using vstest::Var;

// The Base64 text as the byte array OpenBase64Bytes takes (owned by the variant).
VARIANT Bytes(const std::string& text) {
  // Builds a zero-based UI1 vector as long as the text; for an empty text the array has no
  // elements and the copy is skipped.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  if (!text.empty()) memcpy(data, text.data(), text.size());
  SafeArrayUnaccessData(v.parray);
  return v;
}

class EngineDocument : public vstest::EngineTest {
 protected:
  LONG OpenBytes(const std::string& text) {
    return engine_.Long(DISPID_RE_OPENBASE64BYTES, {Bytes(text)}, DISPATCH_METHOD);
  }
};

// Checks that the class's InprocServer32 entry names the module holding DllRegisterServer, and
// that after unregistering, creation by class identifier fails and leaves the pointer null.
TEST_F(EngineDocument, RegisteredByClassIdentifierOnly) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                          "CLSID\\{7ECE7ED6-385E-421C-BD48-0809CB93824C}\\InprocServer32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char value[4096] = {};
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(std::string(value), plat::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer)));

  // The fixture's engine is released first, so no object from the module is alive while it
  // unregisters.
  engine_ = Disp();
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  IDispatch* d = nullptr;
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_CoReports, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ICoReports, reinterpret_cast<void**>(&d))));
  EXPECT_EQ(d, nullptr);
}

TEST_F(EngineDocument, PageCountAndInformationOfTheOpenDocument) {
  servicesim::PdfLayout layout;
  layout.pages = 3;
  layout.title = "請求書 2026年12月分";
  layout.author = "経理部 山田";
  layout.keywords = "invoice, December";
  ASSERT_EQ(OpenBase64(vstest::Base64Of(servicesim::MakePdf(layout))), RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN);
  Disp doc = engine_.Object(DISPID_RE_DOCUMENT);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Long(DISPID_RE_ALLPAGES), 3);
  EXPECT_EQ(doc.Text(DISPID_RE_DOCUMENTNAME), layout.title);
  EXPECT_EQ(doc.Text(DISPID_RE_AUTHOR), layout.author);
  EXPECT_EQ(doc.Text(DISPID_RE_KEYWORDS), layout.keywords);

  // A document without an information dictionary's texts, in lines as mail-safe Base64 has them.
  ASSERT_EQ(OpenBase64(vstest::Base64Of(servicesim::MakePdf({.pages = 12}), 76)), RE_OK);
  // Assigning releases the earlier document object; this twelve-page document has no title or
  // author, so its texts read back empty.
  doc = engine_.Object(DISPID_RE_DOCUMENT);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Long(DISPID_RE_ALLPAGES), 12);
  EXPECT_EQ(doc.Text(DISPID_RE_DOCUMENTNAME), "");
  EXPECT_EQ(doc.Text(DISPID_RE_AUTHOR), "");
}

TEST_F(EngineDocument, RefusesWhatIsNotABase64Pdf) {
  const std::string pdf = servicesim::MakePdf({.pages = 4});
  // "QUJDR" leaves one character after a full group, and one character holds only 6 bits, not a
  // byte. Padding may appear only at the end. Text that decodes but is not a whole PDF, even an
  // empty body, gives RE_E_NOTPDF instead.
  const struct {
    const char* what;
    std::string text;
    LONG result;
  } cases[] = {
      {"not Base64 at all", "これはBase64ではありません", RE_E_NOTBASE64},
      {"a stray character", "JVBER*i0xLjUK", RE_E_NOTBASE64},
      {"padding in the middle", "QQ==QUJD", RE_E_NOTBASE64},
      {"a lone last character", "QUJDR", RE_E_NOTBASE64},
      {"Base64 of plain text", vstest::Base64Of("Dear customer, this is no PDF."), RE_E_NOTPDF},
      {"an empty body", "", RE_E_NOTPDF},
      {"only blanks", " \r\n ", RE_E_NOTPDF},
      {"a PDF header and nothing else", vstest::Base64Of("%PDF-1.5\n"), RE_E_NOTPDF},
      {"a PDF cut off after its first quarter", vstest::Base64Of(pdf.substr(0, pdf.size() / 4)),
       RE_E_NOTPDF},
  };
  // Each case runs twice, once as text and once as a byte array, each time after a valid four-page
  // document is opened, so that the refusal's closing of it can be seen.
  for (bool bytes : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (bytes ? " (bytes)" : " (text)"));
      // Each failed open also closes the document that was open before it.
      ASSERT_EQ(bytes ? OpenBytes(vstest::Base64Of(pdf)) : OpenBase64(vstest::Base64Of(pdf)), RE_OK);
      EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 4);
      EXPECT_EQ(bytes ? OpenBytes(c.text) : OpenBase64(c.text), c.result);
      // After the refusal no flag is set, the Document property raises an exception with its
      // description, and printing reports RE_E_NODOCUMENT.
      EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), 0);
      Var doc;
      EXPECT_EQ(engine_.Invoke(DISPID_RE_DOCUMENT, DISPATCH_PROPERTYGET, {}, &doc.v),
                DISP_E_EXCEPTION);
      EXPECT_EQ(engine_.excep_text, "No document is open.");
      EXPECT_EQ(PrintOut("any printer", "title"), RE_E_NODOCUMENT);
    }
  }
}

TEST_F(EngineDocument, DamagedPdfIsRepairedOrRefusedNeverACrash) {
  const std::string pdf = servicesim::MakePdf({.pages = 5, .title = "Damaged"});

  // A wrong cross-reference offset: the reader rebuilds the table and the document opens whole.
  std::string bad_xref = pdf;
  size_t at = bad_xref.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  size_t digits = bad_xref.find_first_of("0123456789", at);
  // Swaps the first offset digit so that it always changes: '1' becomes '2', and any other digit
  // becomes '1'.
  bad_xref[digits] = bad_xref[digits] == '1' ? '2' : '1';
  ASSERT_EQ(OpenBase64(vstest::Base64Of(bad_xref)), RE_OK);
  // The rebuilt table lets the document open, and RE_FLAG_REPAIRED is set beside RE_FLAG_OPEN.
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN | RE_FLAG_REPAIRED);
  Disp doc = engine_.Object(DISPID_RE_DOCUMENT);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Long(DISPID_RE_ALLPAGES), 5);
  EXPECT_EQ(doc.Text(DISPID_RE_DOCUMENTNAME), "Damaged");

  // Cut off before its last lines: the trailer is still there, and the document opens whole.
  ASSERT_EQ(OpenBase64(vstest::Base64Of(pdf.substr(0, pdf.rfind("startxref")))), RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN | RE_FLAG_REPAIRED);
  EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 5);

  // Cut at every tenth of its length: whatever opens has pages and says it was repaired, the
  // rest is refused.
  for (int tenth = 1; tenth < 10; ++tenth) {
    SCOPED_TRACE(tenth);
    // The cut keeps size*tenth/10 bytes, for example 3000 of 10000 for the third tenth.
    LONG result = OpenBase64(vstest::Base64Of(pdf.substr(0, pdf.size() * tenth / 10)));
    // Either outcome is allowed; the test checks only that an opened cut reports repair and 1 to 5
    // pages, and that a refused one leaves no flag.
    EXPECT_TRUE(result == RE_OK || result == RE_E_NOTPDF) << result;
    if (result == RE_OK) {
      EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN | RE_FLAG_REPAIRED);
      Disp cut = engine_.Object(DISPID_RE_DOCUMENT);
      ASSERT_TRUE(cut);
      LONG pages = cut.Long(DISPID_RE_ALLPAGES);
      EXPECT_GE(pages, 1);
      EXPECT_LE(pages, 5);
    } else {
      EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), 0);
    }
  }
}

TEST_F(EngineDocument, Base64TextArrivesByValueOrByReference) {
  BSTR text = plat::Utf8ToBstr(vstest::Base64Of(servicesim::MakePdf({.pages = 2})));
  VARIANT by_ref;
  VariantInit(&by_ref);
  by_ref.vt = VT_BYREF | VT_BSTR;
  by_ref.pbstrVal = &text;
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENBASE64DOCUMENT, {by_ref}, DISPATCH_METHOD), RE_OK);
  EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 2);
  // Clearing a by-reference variant leaves the string it points at alone, so the test frees the
  // string here.
  SysFreeString(text);
  // Other types are converted to text first; a missing argument is the caller's fault.
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENBASE64DOCUMENT, {Var::Long(5)}, DISPATCH_METHOD),
            RE_E_NOTBASE64);
  Var result;
  // The call goes through Invoke because Long would count this expected failure as a test failure.
  EXPECT_EQ(engine_.Invoke(DISPID_RE_OPENBASE64DOCUMENT, DISPATCH_METHOD, {}, &result.v),
            DISP_E_BADPARAMCOUNT);

  // The byte form takes its array by value or by reference, and nothing else.
  VARIANT array = Bytes(vstest::Base64Of(servicesim::MakePdf({.pages = 3})));
  by_ref.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  by_ref.pparray = &array.parray;
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENBASE64BYTES, {by_ref}, DISPATCH_METHOD), RE_OK);
  EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 3);
  // The wrapper only pointed at array's SAFEARRAY, so the array is cleared here once the call is
  // done.
  VariantClear(&array);
  // A BSTR handed to the byte form is refused with DISP_E_TYPEMISMATCH, and the document opened
  // just before stays open.
  EXPECT_EQ(engine_.Invoke(DISPID_RE_OPENBASE64BYTES, DISPATCH_METHOD,
                           {Var::Text(vstest::Base64Of(servicesim::MakePdf({})))}, &result.v),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), RE_FLAG_OPEN);  // a refused call leaves the document
}

TEST_F(EngineDocument, OpenDocumentReadsAFile) {
  // The wide path names the file by its characters, also those the code page lacks.
  for (const char* name : {"sample.pdf", "請求書ソ表～.pdf", "〜😀¥.pdf"}) {
    SCOPED_TRACE(name);
    // Each name is written under the test's root and opened through its UTF-8 path passed as a
    // BSTR.
    std::string path = root_.file(name);
    vstest::WriteFile(path, servicesim::MakePdf({.pages = 2}));
    ASSERT_EQ(engine_.Long(DISPID_RE_OPENDOCUMENT, {Var::Text(path)}, DISPATCH_METHOD), RE_OK);
    EXPECT_EQ(engine_.Object(DISPID_RE_DOCUMENT).Long(DISPID_RE_ALLPAGES), 2);
  }
  // A missing file and a folder path both give RE_E_FILE, and the failed opens leave no document
  // open.
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENDOCUMENT, {Var::Text(root_.file("missing.pdf"))},
                         DISPATCH_METHOD),
            RE_E_FILE);
  EXPECT_EQ(engine_.Long(DISPID_RE_OPENDOCUMENT, {Var::Text(root_.path())}, DISPATCH_METHOD),
            RE_E_FILE);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), 0);
}

// Closing is accepted with nothing open and twice in a row; afterwards nothing is open to print.
TEST_F(EngineDocument, CloseDocumentIsHarmlessWithoutADocument) {
  EXPECT_EQ(engine_.Long(DISPID_RE_CLOSEDOCUMENT, {}, DISPATCH_METHOD), RE_OK);
  ASSERT_EQ(OpenBase64(vstest::Base64Of(servicesim::MakePdf({}))), RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_CLOSEDOCUMENT, {}, DISPATCH_METHOD), RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_CLOSEDOCUMENT, {}, DISPATCH_METHOD), RE_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_FLAGS), 0);
  EXPECT_EQ(PrintOut("any printer", "title"), RE_E_NODOCUMENT);
}

TEST_F(EngineDocument, PrintModeIsKeptAndOutputMustBeThePrinter) {
  // Print mode starts at 0; a put of 1 is kept, while 7 is refused with an exception and leaves 1
  // in place.
  EXPECT_EQ(engine_.Long(DISPID_RE_PRINTMODE), 0);
  EXPECT_EQ(engine_.Put(DISPID_RE_PRINTMODE, Var::Long(1)), S_OK);
  EXPECT_EQ(engine_.Long(DISPID_RE_PRINTMODE), 1);
  EXPECT_EQ(engine_.Put(DISPID_RE_PRINTMODE, Var::Long(7)), DISP_E_EXCEPTION);
  EXPECT_EQ(engine_.Long(DISPID_RE_PRINTMODE), 1);

  ASSERT_EQ(OpenBase64(vstest::Base64Of(servicesim::MakePdf({}))), RE_OK);
  // Output 1 is refused with RE_E_OUTPUT, whereas PrintOut's default is 2.
  EXPECT_EQ(PrintOut("any printer", "title", 1), RE_E_OUTPUT);
}

// The decoder on its own, where the exact bytes matter.
TEST(EngineBase64, DecodesTheStandardAlphabetAndSkipsBreaks) {
  // Unpadded endings are accepted ("QQ" gives "A"). One leftover character, wrong or extra
  // padding, padding mid-text, the URL-safe '-' and '_', a unit above 255 and an embedded zero are
  // refused. Spaces and breaks are skipped, so "Q U J D R E V G" decodes as eight characters into
  // six bytes. "+/+/", values 62 and 63, gives FB FF BF.
  const struct {
    std::u16string text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {u"", true, ""},
      {u"QQ==", true, "A"},
      {u"QUI=", true, "AB"},
      {u"QUJD", true, "ABC"},
      {u"QQ", true, "A"},
      {u"QUI", true, "AB"},
      {u"QUJD\r\nREVG\r\nRw==\r\n", true, "ABCDEFG"},
      {u"Q U J D R E V G", true, "ABCDEF"},
      {u"+/+/", true, "\xFB\xFF\xBF"},
      {u"QUJDREVGR0hJ", true, "ABCDEFGHI"},
      {u"Q", false, ""},
      {u"QQ=", false, ""},
      {u"Q===", false, ""},
      {u"====", false, ""},
      {u"QUJD=", false, ""},
      {u"QQ==QQ==", false, ""},
      {u"QU-D", false, ""},
      {u"QU_D", false, ""},
      {u"QUJ\u0100", false, ""},
      {std::u16string(u"QUJDRE\0VG", 9), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    // The buffer starts non-empty, and every case, failures included, expects it to hold only the
    // decoded bytes afterwards, so a failure leaves it empty.
    reportengine::ByteBuffer out{1, 2, 3};
    EXPECT_EQ(reportengine::DecodeBase64(c.text.data(), c.text.size(), out), c.ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    // The 8-bit form of the same text decodes alike; a unit above 255 has no 8-bit form.
    if (std::all_of(c.text.begin(), c.text.end(), [](char16_t u) { return u < 256; })) {
      std::string narrow(c.text.begin(), c.text.end());
      reportengine::ByteBuffer out8{1, 2, 3};
      EXPECT_EQ(reportengine::DecodeBase64(narrow.data(), narrow.size(), out8), c.ok);
      EXPECT_EQ(std::string(out8.begin(), out8.end()), c.bytes);
    }
  }
}

}  // namespace

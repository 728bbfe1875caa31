// The certificate selection dialog driven through the user hook, as a person would use it.
#include "SyomeiDlgU.h"
#include "dialog_fixture.h"
#include "winuser.h"

using namespace sigtest;
using vcl::Utf8ToAnsi;

namespace {

// What the selection dialog reported after ShowModal returned.
struct Shown {
  int result;
  bool ic;
  std::string provider;
  std::string file;
};

// Fills in providers, tax kind 0 and the sign-type captions before showing the dialog, then reads
// its selection after it closes; sign_type defaults to 1.
Shown ShowSelection(const std::string& lines, int sign_type = 1) {
  TSyomeiDlgf dlg(nullptr);
  dlg.SetProviderList(lines);
  dlg.SetTaxKind(0);
  dlg.SetSignTypeCaptions(sign_type);
  int r = dlg.ShowModal();
  return {r, dlg.IsICCardSelected(), dlg.GetSelectedProviderName(), dlg.GetCertFileName()};
}

}  // namespace

// Only two of the four providers are installed, and the offers follow the order of the lines
// rather than the order of installation. With more than one offer nothing is chosen, and with no
// scripted answer the dialog ends in mrCancel.
TEST_F(DialogTest, OffersInstalledCardsInLineOrderWithoutPreselection) {
  InstallProvider("TOSHIBA TARGUSYS CSP v2.0");
  InstallProvider("Microsoft Base Smart Card Crypto Provider");
  ScriptedUser user;
  Shown s = ShowSelection(Lines(FourCards()));
  EXPECT_EQ(s.result, vcl::mrCancel);
  auto forms = user.Forms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].owner, "TSyomeiDlgf");
  EXPECT_EQ(forms[0].choices,
            (std::vector<std::string>{"日税連　税理士用電子証明書（第四世代）", "TDB電子認証局TypeA"}));
  EXPECT_EQ(forms[0].fields.at("eCACombo"), "");
}

// A single installed provider is preselected, so OK alone chooses it; the reported name keeps the
// letter case of the line, not of the registry.
TEST_F(DialogTest, ASingleOfferIsPreselectedAndOkOpensIt) {
  InstallProvider("jpki crypto service provider for sign");  // registered in other letter case
  ScriptedUser user;
  user.Add(IDOK);
  Shown s = ShowSelection(Lines(FourCards()));
  EXPECT_EQ(s.result, vcl::mrOk);
  EXPECT_TRUE(s.ic);
  EXPECT_EQ(s.provider, "JPKI Crypto Service Provider for Sign");
  EXPECT_EQ(s.file, "");
}

TEST_F(DialogTest, SameDisplayNameListedOnceAndBackspaceSuffixIgnored) {
  InstallProvider("Card A");
  InstallProvider("Card B");
  ScriptedUser user;
  user.Add(IDOK, {{"eCACombo", "同じ名前"}});
  // The text from "\b" on is dropped from the provider name, and the two lines share a display
  // name, so only one choice is offered.
  Shown s = ShowSelection(Lines({{"Card A\bv2", "同じ名前"}, {"Card B", "同じ名前"}}));
  ASSERT_EQ(user.Forms()[0].choices, (std::vector<std::string>{"同じ名前"}));
  EXPECT_EQ(s.result, vcl::mrOk);
  EXPECT_EQ(s.provider, "Card A");  // the first line with that name, without its suffix
}

// The first answer turns on file mode with no path, so OK is ignored and the dialog asks again;
// the second answer gives a path and closes it. In file mode the combo is reported disabled, while
// the file field has no disabled flag.
TEST_F(DialogTest, FileChoiceAndEmptyPathKeepsTheDialogOpen) {
  ScriptedUser user;
  user.Add(IDOK, {{"bFileRadio", "1"}});  // file mode, no path: OK does nothing
  user.Add(IDOK, {{"eFileEdit", "/certs/me.p12"}});
  Shown s = ShowSelection(Lines(FourCards()));
  EXPECT_EQ(s.result, vcl::mrOk);
  EXPECT_FALSE(s.ic);
  EXPECT_EQ(s.file, "/certs/me.p12");
  EXPECT_EQ(s.provider, "");
  auto forms = user.Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].fields.at("eCACombo.enabled"), "0");
  EXPECT_EQ(forms[1].fields.count("eFileEdit.enabled"), 0u);
}

// F4 opens the open-file dialog while card mode stays on. The path picked there fills the file
// field, but OK still returns the card.
TEST_F(DialogTest, F4OpensTheFileDialogWithItsFilterEvenInCardMode) {
  InstallProvider("TOSHIBA TARGUSYS CSP v2.0");
  ScriptedUser user;
  user.Add(0, {{"keys", "F4"}});
  user.Add(IDOK, {}, "/certs/other.p12");  // the open-file dialog
  user.Add(IDOK);
  // The current directory is recorded so the test can check that the file dialog leaves it
  // unchanged.
  std::string before = vcl::GetCurrentDir();
  Shown s = ShowSelection(Lines(FourCards()));
  ASSERT_GE(user.asked.size(), 3u);
  EXPECT_EQ(user.asked[1].kind, plat::AskKind::OpenFile);
  EXPECT_EQ(user.asked[1].filter,
            "Personal Information Exchange(*.p12)|*.p12|すべてのファイル (*.*)|*.*");
  EXPECT_EQ(user.asked[2].fields.at("eFileEdit"), "/certs/other.p12");  // in the disabled field
  EXPECT_EQ(s.result, vcl::mrOk);
  EXPECT_TRUE(s.ic);  // OK in card mode still uses the card
  EXPECT_EQ(s.provider, "TOSHIBA TARGUSYS CSP v2.0");
  EXPECT_EQ(vcl::GetCurrentDir(), before);
}

// No provider is installed, so trying the combo in the first answer raises an information box as
// the second question before the cancel.
TEST_F(DialogTest, OpeningAnEmptyListTellsThatNoDriverIsInstalled) {
  ScriptedUser user;
  user.Add(IDCANCEL, {{"eCACombo", "x"}});
  ShowSelection(Lines(FourCards()));
  ASSERT_EQ(user.asked.size(), 2u);
  const plat::Question& box = user.asked[1];
  EXPECT_EQ(box.kind, plat::AskKind::MessageBox);
  EXPECT_EQ(box.caption, "情報");
  EXPECT_EQ(box.text,
            "電子証明書のドライバが登録されていません。\r\n"
            "使用する電子証明書のドライバをインストールしてください。");
}

// Focus starts on the card radio; Enter moves it to the combo, and a second Enter goes on to OK.
TEST_F(DialogTest, EnterMovesOnEndJumpsToOkShiftEnterDoesNothing) {
  struct Case {
    const char* keys;
    const char* focus;
  } cases[] = {
      {"Enter", "eCACombo"},
      {"Enter Enter", "bOK"},  // the unchecked file radio is no tab stop, the path is disabled
      {"End", "bOK"},
      {"Shift+Enter", "bICRadio"},
      {"Alt+End", "bICRadio"},
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    user.Add(0, {{"keys", c.keys}});
    ShowSelection(Lines(FourCards()));
    auto forms = user.Forms();
    ASSERT_EQ(forms.size(), 2u) << c.keys;
    EXPECT_EQ(forms[1].fields.at("focus"), c.focus) << c.keys;
  }
}

// Sign types 1 and 6 give the signing captions, 7 and 8 the other ones. With tax kind 0, the
// selection text stays the national-tax one throughout.
TEST_F(DialogTest, CaptionsBySignType) {
  struct Case {
    int sign_type;
    const char* caption;
    const char* label1;
  } cases[] = {
      {1, "署名", "署名に使用する電子証明書がICカードの場合、"},
      {6, "署名", "署名に使用する電子証明書がICカードの場合、"},
      {7, "電子証明書の選択", "閲覧申請に使用する電子証明書がICカードの場合、"},
      {8, "電子証明書の選択", "閲覧申請に使用する電子証明書がICカードの場合、"},
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    ShowSelection(Lines(FourCards()), c.sign_type);
    auto forms = user.Forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].caption, c.caption) << c.sign_type;
    EXPECT_EQ(forms[0].fields.at("QLabel1"), c.label1) << c.sign_type;
    EXPECT_EQ(forms[0].fields.at("QLabel_SelectInfo"), "国税に使用する電子証明書を選択してください。");
  }
}

// Read straight from the label without showing the dialog: kind 1 switches it to the local-tax
// wording.
TEST_F(DialogTest, TaxKindOtherThanZeroAsksForALocalTaxCertificate) {
  TSyomeiDlgf dlg(nullptr);
  dlg.SetTaxKind(1);
  EXPECT_EQ(dlg.QLabel_SelectInfo->Caption, Utf8ToAnsi("地方税に使用する電子証明書を選択してください。"));
}

// After the first answer the button's visibility is not reported; once Tab takes focus off the
// field, the button is reported hidden.
TEST_F(DialogTest, FileFieldShowsTheSpeedButtonOnlyWhileFocused) {
  ScriptedUser user;
  user.Add(0, {{"bFileRadio", "1"}, {"eFileEdit", "a"}});
  user.Add(0, {{"keys", "Tab"}});
  ShowSelection(Lines(FourCards()));
  auto forms = user.Forms();
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(forms[1].fields.count("SpeedButton_FileDialog.visible"), 0u);
  EXPECT_EQ(forms[2].fields.at("SpeedButton_FileDialog.visible"), "0");
}

// A null owner gives a location with no file name, so saving keeps nothing and loading returns "".
// An owner that is some other component gets the other section.
TEST(RememberedCard, NamesNoFileSoNothingIsKept) {
  TRememberedCardLocation loc = RememberedCardLocation(nullptr);
  EXPECT_EQ(loc.FileName, "");
  EXPECT_EQ(loc.Section, "ETXSignature");
  EXPECT_EQ(loc.Key, "PrevCardName");
  vcl::TComponent other(nullptr);
  EXPECT_EQ(RememberedCardLocation(&other).Section, "LTXSignature");
  SavePrevCardName("card", nullptr);
  EXPECT_EQ(LoadPrevCardName(nullptr), "");
}

// Providers come back sorted by name, not in install order, and the loop ends at the first index
// that fails.
TEST_F(DialogTest, RegistryFallbackEnumeration) {
  DWORD size = 0;
  // With no providers key at all, even the size query fails.
  EXPECT_FALSE(EnumCryptProviders(nullptr, 0, nullptr, &size));  // no key at all
  InstallProvider("Card B");
  InstallProvider("Card A");
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    size = 0;
    // A null buffer is a size query that fills in the bytes needed.
    if (!EnumCryptProviders(nullptr, i, nullptr, &size)) break;
    std::vector<char> buf(size);
    // One byte less than needed fails, so the size counts the terminator.
    DWORD small = size - 1;
    EXPECT_FALSE(EnumCryptProviders(nullptr, i, buf.data(), &small));
    ASSERT_TRUE(EnumCryptProviders(nullptr, i, buf.data(), &size));
    names.push_back(buf.data());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Card A", "Card B"}));
}

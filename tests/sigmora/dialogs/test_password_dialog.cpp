// The password dialog and the colours that both dialogs paint their panels with.
#include "NamedColors.h"
#include "PassDlgU.h"
#include "SyomeiDlgU.h"
#include "dialog_fixture.h"
#include "winuser.h"

using namespace sigtest;
using vcl::Utf8ToAnsi;

namespace {

// Both names are converted to ANSI once, and the tests always set and get colours by these
// converted names.
const std::string kFooter = Utf8ToAnsi("ダイアログフッター");
const std::string kBackground = Utf8ToAnsi("ダイアログ背景");

// Stores 0 under both names on leaving scope, which brings back their defaults, so no test leaves
// its colours to the next.
struct ColourReset {
  ~ColourReset() {
    SetNamedColor(kFooter, 0);
    SetNamedColor(kBackground, 0);
  }
};

}  // namespace

TEST_F(DialogTest, PasswordOkCancelAndEmpty) {
  struct Case {
    int result;
    std::string typed;
    int modal;
  } cases[] = {
      {IDOK, "p@ss word", vcl::mrOk},
      {IDOK, "", vcl::mrOk},  // an empty password is accepted and passed on
      {IDCANCEL, "typed", vcl::mrCancel},
      {-1, "", vcl::mrCancel},  // the close box
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    // The third argument is typed into the password field, which has the focus when the dialog
    // opens.
    user.Add(c.result, {}, c.typed);
    TPassDlgf dlg(nullptr);
    EXPECT_EQ(dlg.ShowModal(), c.modal);
    if (c.modal == vcl::mrOk) {
      std::string pw = dlg.GetPassword();
      EXPECT_EQ(pw, c.typed);
      // The copy returned by GetPassword is wiped once it has been compared.
      plat::WipeString(pw);
    }
    // Each answer makes exactly one question: no message box follows, not even for an empty
    // password.
    ASSERT_EQ(user.asked.size(), 1u);
    EXPECT_EQ(user.asked[0].owner, "TPassDlgf");
    EXPECT_EQ(user.asked[0].fields.at("focus"), "ePassWord");
    EXPECT_EQ(user.asked[0].fields.at("pGroup"), "パスワードを入力してください");
  }
}

TEST_F(DialogTest, EnterInThePasswordMovesToOkAndASecondEnterConfirms) {
  ScriptedUser user;
  // Result 0 only presses keys and leaves the dialog open, so it asks again; the second Enter
  // lands on the focused OK and closes with mrOk.
  user.Add(0, {{"keys", "Enter"}}, "secret");
  user.Add(0, {{"keys", "Enter"}});
  TPassDlgf dlg(nullptr);
  EXPECT_EQ(dlg.ShowModal(), vcl::mrOk);
  auto forms = user.Forms();
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[1].fields.at("focus"), "bOK");
  // "secret" has six letters and is shown as six stars.
  EXPECT_EQ(forms[1].fields.at("ePassWord"), "******");  // the person's typing is masked
}

TEST_F(DialogTest, EndJumpsToOkShiftEnterStays) {
  // Each key gets one form, and the second form's focus shows where the key moved it; the dialog's
  // result is not checked.
  for (const char* keys : {"End", "Shift+Enter"}) {
    ScriptedUser user;
    user.Add(0, {{"keys", keys}});
    TPassDlgf dlg(nullptr);
    dlg.ShowModal();
    auto forms = user.Forms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[1].fields.at("focus"), std::string(keys) == "End" ? "bOK" : "ePassWord");
  }
}

// Colours are read when a dialog is created, so each case stores them first and then builds both
// dialogs, each in its own scope.
TEST_F(DialogTest, ColoursInForceWhenADialogIsCreated) {
  ColourReset reset;
  struct Case {
    vcl::TColor footer, background;
    const char* footer_shown;
    const char* background_shown;
  } cases[] = {
      {0, 0, "82825A", "F0F0F0"},
      {0x0000FF, 0x00FF00, "0000FF", "00FF00"},
      {0x123456, 0, "123456", "F0F0F0"},  // storing 0 brings the default back
  };
  for (const Case& c : cases) {
    SetNamedColor(kFooter, c.footer);
    SetNamedColor(kBackground, c.background);
    ScriptedUser user;
    { TPassDlgf dlg(nullptr); dlg.ShowModal(); }
    { TSyomeiDlgf dlg(nullptr); dlg.ShowModal(); }
    auto forms = user.Forms();
    ASSERT_EQ(forms.size(), 2u);
    for (const auto& f : forms) {
      // Colours are shown as six hex digits of the stored value: 0x0000FF appears as "0000FF".
      EXPECT_EQ(f.fields.at("QPanel_Footer.color"), c.footer_shown) << f.owner;
      EXPECT_EQ(f.fields.at("QPanel_Base.color"), c.background_shown) << f.owner;
    }
    // forms[1] is the selection dialog, whose top panel ignores both stored colours.
    EXPECT_EQ(forms[1].fields.at("QPanel_Top.color"), "F4F4F4");  // keeps its design colour
  }
}

TEST(NamedColors, OnlyTheTwoNamesExactly) {
  ColourReset reset;
  EXPECT_EQ(GetNamedColor(kFooter), 0x82825A);
  EXPECT_EQ(GetNamedColor(kBackground), 0xF0F0F0);
  // A trailing space makes it a different name: reading it gives 0, and storing under it leaves
  // the real background untouched.
  std::string near = kBackground + " ";
  SetNamedColor(near, 0x111111);
  EXPECT_EQ(GetNamedColor(near), 0);
  EXPECT_EQ(GetNamedColor(kBackground), 0xF0F0F0);
  SetNamedColor(kBackground, 0x222222);
  EXPECT_EQ(GetNamedColor(kBackground), 0x222222);
}

// The form kit's modal protocol: a person's answer reaches the form's controls as input, in
// tab order, and the form's own handlers decide whether it closes.
#include <gtest/gtest.h>

#include <deque>

#include "forms.h"
#include "scripteduser.h"
#include "userhook.h"
#include "winuser.h"

using namespace vcl;
using K = TControlLayout::Kind;

namespace {

TFormLayout SampleLayout() {
  TFormLayout f{};
  f.class_name = "TSampleForm";
  f.caption = "Sample";
  f.client_width = 200;
  f.client_height = 100;
  f.accept_button = "bOK";
  f.reject_button = "bCancel";
  TControlLayout c{};
  // Each brace assignment builds a fresh TControlLayout and copies it into c, so flags such as
  // checked, tab_order or enabled set for one control never carry over to the next.
  c = {K::Panel, "Body", nullptr, 0, 0, 200, 60};
  c.color = 0x123456;
  f.controls.push_back(c);
  c = {K::RadioButton, "rA", "Body", 0, 0, 10, 10, "A"};
  // rA starts checked, which matches Path starting disabled below, since the radio toggle makes
  // Path enabled exactly when rB is checked.
  c.checked = true, c.tab_order = 0;
  f.controls.push_back(c);
  c = {K::RadioButton, "rB", "Body", 0, 0, 10, 10, "B"};
  // Inside Body the tab order runs rA 0, List 1, rB 2, Path 3, Secret 4, and answer fields are
  // applied in this order: an answer naming Path and rB clicks rB (2) before typing into Path (3).
  c.tab_order = 2;
  f.controls.push_back(c);
  c = {K::ComboBox, "List", "Body", 0, 0, 10, 10};
  c.tab_order = 1, c.tab_stop = true, c.drop_down_list = true;
  f.controls.push_back(c);
  c = {K::Edit, "Path", "Body", 0, 0, 10, 10};
  c.tab_order = 3, c.tab_stop = true, c.enabled = false;
  f.controls.push_back(c);
  c = {K::Edit, "Secret", "Body", 0, 0, 10, 10};
  c.tab_order = 4, c.tab_stop = true, c.password_char = '*';
  f.controls.push_back(c);
  c = {K::Panel, "Foot", nullptr, 0, 60, 200, 40};
  c.tab_order = 1;
  f.controls.push_back(c);
  c = {K::Button, "bOK", "Foot", 0, 0, 10, 10, "OK"};
  c.tab_order = 0, c.tab_stop = true;
  f.controls.push_back(c);
  c = {K::Button, "bCancel", "Foot", 0, 0, 10, 10, "Cancel"};
  // Only Cancel carries a modal result of its own; OK has none and closes the form only through
  // its OnClick handler.
  c.tab_order = 1, c.tab_stop = true, c.modal_result = mrCancel;
  f.controls.push_back(c);
  // The action named Pick is bound to F4, which is how a "keys" answer of "F4" ends up running the
  // file dialog.
  f.actions.push_back({"Actions", "Pick", "...", {VK_F4, 0}});
  // The filter string set here is the one the open-file question reports.
  f.dialogs.push_back({"Open", "Text(*.txt)|*.txt", 0});
  return f;
}

// A form whose OK accepts only with a path typed or a list item chosen.
class SampleForm : public TForm {
 public:
  SampleForm() : TForm(nullptr, SampleLayout()) {
    rA = static_cast<TRadioButton*>(FindComponent("rA"));
    rB = static_cast<TRadioButton*>(FindComponent("rB"));
    list = static_cast<TComboBox*>(FindComponent("List"));
    path = static_cast<TEdit*>(FindComponent("Path"));
    secret = static_cast<TEdit*>(FindComponent("Secret"));
    ok = static_cast<TButton*>(FindComponent("bOK"));
    // The same handler serves both radio buttons, so clicking either one recomputes Path's enabled
    // state from rB.
    auto toggle = [this](TObject*) { path->Enabled = rB->Checked(); };
    rA->OnClick = toggle;
    rB->OnClick = toggle;
    list->Items = {"one", "two"};
    list->OnDropDown = [this](TObject*) { ++dropdowns; };
    ok->OnClick = [this](TObject*) {
      // When neither condition holds, ModalResult is left untouched, so the modal loop asks the
      // person again instead of closing.
      if (!path->Text.empty() || list->ItemIndex >= 0) ModalResult = mrOk;
    };
    static_cast<TAction*>(FindComponent("Pick"))->OnExecute = [this](TObject*) {
      auto* d = static_cast<TOpenDialog*>(FindComponent("Open"));
      // A cancelled dialog leaves Path's text as it was.
      if (d->Execute()) path->Text = d->FileName;
    };
    secret->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      // Only a bare Enter moves focus to the next control; Enter with Shift, Ctrl or Alt is left
      // to the default handling.
      if (key == VK_RETURN && shift.Flags() == 0) Perform(WM_NEXTDLGCTL, 0, 0);
    };
    // Called last, once every handler and the combo's items are in place.
    Created();
  }
  TRadioButton *rA, *rB;
  TComboBox* list;
  TEdit *path, *secret;
  TButton* ok;
  // Counts the OnDropDown events; choosing a list item through an answer opens the list first and
  // so adds one.
  int dropdowns = 0;
};

using vstest::ScriptedUser;

}  // namespace

TEST(FormKit, QuestionCarriesTheFormState) {
  ScriptedUser user;
  SampleForm form;
  // With no scripted answer the form closes with the cancel button's result.
  EXPECT_EQ(form.ShowModal(), mrCancel);  // nobody answers: cancel
  ASSERT_EQ(user.asked.size(), 1u);
  const plat::Question& q = user.asked[0];
  EXPECT_EQ(q.kind, plat::AskKind::Form);
  EXPECT_EQ(q.owner, "TSampleForm");
  EXPECT_EQ(q.caption, "Sample");
  EXPECT_EQ(q.fields.at("rA"), "1");
  EXPECT_EQ(q.fields.at("rB"), "0");
  EXPECT_EQ(q.fields.at("Path.enabled"), "0");
  // The panel colour 0x123456 is reported as bare hex digits, with no prefix.
  EXPECT_EQ(q.fields.at("Body.color"), "123456");
  EXPECT_EQ(q.fields.at("focus"), "rA");
  // The combo's items are offered as the question's choices.
  EXPECT_EQ(q.choices, (std::vector<std::string>{"one", "two"}));
}

TEST(FormKit, AnswerIsAppliedInTabOrderAsInput) {
  ScriptedUser user;
  SampleForm form;
  // The path only takes text once rB has been clicked; tab order puts the click first.
  user.Add(IDOK, {{"Path", "/tmp/x.txt"}, {"rB", "1"}});
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(form.rB->Checked());
  EXPECT_FALSE(form.rA->Checked());
  EXPECT_EQ(form.path->Text, "/tmp/x.txt");
}

TEST(FormKit, DisabledControlsTakeNoInputAndOkStaysOpen) {
  ScriptedUser user;
  SampleForm form;
  user.Add(IDOK, {{"Path", "/tmp/x.txt"}});  // path disabled: nothing typed, OK refuses
  // The first OK is refused because the typed path never reached the disabled edit, so a second
  // question follows; its last argument chooses item 1, "two".
  user.Add(IDOK, {}, {}, 1);                // second round: choose "two"
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(user.asked.size(), 2u);
  EXPECT_EQ(form.path->Text, "");
  EXPECT_EQ(form.list->Text(), "two");
  EXPECT_EQ(form.dropdowns, 1);  // choosing opened the list first
}

TEST(FormKit, ComboChoiceByTextAndCancelButton) {
  ScriptedUser user;
  SampleForm form;
  // "ONE" still selects item 0, so a choice is matched against the items without regard to case,
  // and it is applied even though the answer then cancels.
  user.Add(IDCANCEL, {{"List", "ONE"}});
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(form.list->ItemIndex, 0);
}

TEST(FormKit, KeysShortcutAndFileDialog) {
  ScriptedUser user;
  SampleForm form;
  plat::Answer file;
  file.result = IDOK;
  file.text = "/data/a.txt";
  // A result of 0 presses no button and only sends the keys. F4 runs Pick, whose file dialog
  // becomes the second question; the third answer's OK is accepted because Path is no longer
  // empty.
  user.Add(0, {{"keys", "F4"}});
  user.answers.push_back(file);
  user.Add(IDOK);
  EXPECT_EQ(form.ShowModal(), mrOk);
  ASSERT_EQ(user.asked.size(), 3u);
  EXPECT_EQ(user.asked[1].kind, plat::AskKind::OpenFile);
  EXPECT_EQ(user.asked[1].filter, "Text(*.txt)|*.txt");
  EXPECT_EQ(form.path->Text, "/data/a.txt");
}

// A dialog that keeps its path in the code page refuses one that has a character the code page
// lacks, says which, and asks again; the second choice comes through as code-page text.
TEST(FormKit, FileDialogRefusesAPathTheCodePageCannotHold) {
  ScriptedUser user;
  SampleForm form;
  user.Add(0, {{"keys", "F4"}});
  user.Add(IDOK, {}, "/data/a\u301C.txt");
  user.Add(IDOK);  // the message
  user.Add(IDOK, {}, "/data/\u8868.txt");
  user.Add(IDOK);
  EXPECT_EQ(form.ShowModal(), mrOk);
  // Five questions: the form, the refused file choice, the message naming the character, the file
  // dialog again, and the form's final OK.
  ASSERT_EQ(user.asked.size(), 5u);
  EXPECT_EQ(user.asked[2].kind, plat::AskKind::MessageBox);
  EXPECT_NE(user.asked[2].text.find("「\u301C」"), std::string::npos) << user.asked[2].text;
  EXPECT_EQ(user.asked[3].kind, plat::AskKind::OpenFile);
  EXPECT_EQ(form.path->Text, "/data/\x95\x5c.txt");
}

TEST(FormKit, EnterMovesFocusThenPressesTheFocusedButton) {
  ScriptedUser user;
  SampleForm form;
  // An item is chosen up front, so OK accepts as soon as it is clicked.
  form.list->ItemIndex = 0;
  // The secret goes into the password edit; Enter there moves on to OK, Enter on OK clicks it.
  user.Add(0, {{"keys", "Enter Enter"}, {"Secret", "pw"}});
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.secret->Text, "pw");
  EXPECT_EQ(form.ActiveControl(), form.ok);
}

TEST(FormKit, PasswordIsMaskedInTheQuestion) {
  ScriptedUser user;
  SampleForm form;
  user.Add(0, {}, "secret");
  user.Add(IDCANCEL);
  form.ShowModal();
  ASSERT_EQ(user.asked.size(), 2u);
  // The question masks the password edit with one '*' for each character, six for "secret", while
  // the control itself keeps the plain text.
  EXPECT_EQ(user.asked[1].fields.at("Secret"), "******");
  EXPECT_EQ(form.secret->Text, "secret");
}

TEST(FormKit, AFormLeftOpenByEveryAnswerIsClosed) {
  // Every question gets OK for as long as this hook is installed. Path stays empty and no item is
  // chosen, so the form refuses each time, and ShowModal still ends with mrCancel.
  plat::UserHook prev = plat::SetUserHook([](const plat::Question&) {
    plat::Answer a;
    a.result = IDOK;  // OK that the form refuses, over and over
    return a;
  });
  SampleForm form;
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // Puts back the hook that was installed before, so later tests see their own user again.
  plat::SetUserHook(prev);
}

TEST(FormKit, MessageDialogs) {
  ScriptedUser user;
  // Only one answer is queued; the second MessageDlg below finds none left.
  user.Add(IDRETRY);
  EXPECT_EQ(MessageDlg("m", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel},
                       TMsgDlgBtn::mbRetry),
            mrRetry);
  ASSERT_EQ(user.asked.size(), 1u);
  EXPECT_EQ(user.asked[0].caption, "確認");
  // The style combines the buttons offered with the icon that belongs to the confirmation type.
  EXPECT_EQ(user.asked[0].style, MB_RETRYCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(user.asked[0].choices, (std::vector<std::string>{"再試行(&R)", "キャンセル"}));
  // Nobody to ask: the cancel button's answer.
  EXPECT_EQ(MessageDlg("m", TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel},
                       TMsgDlgBtn::mbRetry),
            mrCancel);
  EXPECT_EQ(MessageDlg("m", TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK), mrOk);
  // Index 2 shows that the third call was asked as well, with the caption for the information
  // type.
  EXPECT_EQ(user.asked[2].caption, "情報");
}

TEST(FormKit, OpenDialogGivesAFullPath) {
  ScriptedUser user;
  plat::Answer a;
  a.result = IDOK;
  a.text = "rel/name.p12";
  user.answers.push_back(a);
  TOpenDialog d(nullptr);
  ASSERT_TRUE(d.Execute());
  // A relative answer is joined to the current directory.
  EXPECT_EQ(d.FileName, GetCurrentDir() + "/rel/name.p12");
  // No answer is left, so the dialog counts as cancelled.
  EXPECT_FALSE(d.Execute());  // cancelled
}

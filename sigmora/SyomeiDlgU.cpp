/*
 * Runs the certificate-selection dialog, in which the user picks either an IC card through a
 * crypto provider or a certificate file. SetProviderList takes lines of the form provider name =
 * display name, keeps only those whose provider the system's crypto library lists, and fills the
 * combo box. GetSelectedProviderName maps the chosen display text back to a provider name. The
 * constructor looks up the form's components by name and wires the handlers. FormCreate must run
 * before SetProviderList or GetSelectedProviderName, because both use the list it allocates.
 */
#include "SyomeiDlgU.h"

#include <algorithm>
#include <cctype>

#include "NamedColors.h"
#include "SigmoraForms.h"
#include "wincrypt.h"

using namespace vcl;

namespace {

// Folds letters with std::tolower, which in the default C locale changes only ASCII, so the bytes
// of multibyte characters must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool ListHasText(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return SameTextAscii(s, text); });
}

// Lines as a string list takes them: split at CR LF, CR or LF; no empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    // For example, "a\r\nb\n" gives "a" and "b", while "a\r\r" gives "a" and then an empty line,
    // because a CR not followed by LF ends a line on its own.
    lines.push_back(text.substr(i, j - i));
    i = j + 1;
    if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

// The text before the first '=' is the provider name; a line without '=' is all name and has an
// empty value.
std::string LineName(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string LineValue(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// A provider name may carry a suffix after a backspace character; only the part before the
// last one names the provider.
std::string CutSuffix(const std::string& name) {
  // For example, "Provider\bX" gives "Provider", and a name with no backspace stays whole.
  size_t bs = name.rfind('\b');
  return bs == std::string::npos ? name : name.substr(0, bs);
}

// The provider enumeration of the system's crypto library.
TCryptEnumProviders ChooseProviderEnumerator() { return &CryptEnumProvidersA; }

}  // namespace

TRememberedCardLocation RememberedCardLocation(TComponent* Owner) {
  TRememberedCardLocation loc;
  // With no owner, or an owner whose class name is TQSignature, the section is "ETXSignature"; any
  // other owner gives "LTXSignature".
  loc.Section = (!Owner || Owner->ClassName() == "TQSignature") ? "ETXSignature" : "LTXSignature";
  loc.Key = "PrevCardName";
  return loc;
}

// The remembered card would live in an INI file, but no file is named for it: while the name
// is empty (always), nothing is read or written.
std::string LoadPrevCardName(TComponent*) { return {}; }

void SavePrevCardName(const std::string&, TComponent*) {}

TSyomeiDlgf::TSyomeiDlgf(TComponent* Owner) : TForm(Owner, SyomeiDlgfForm()) {
  // Each name must exist in the form description, because the handler wiring below uses these
  // pointers without checking them.
  auto find = [this](const char* name) { return FindComponent(name); };
  QPanel_Top = static_cast<TPanel*>(find("QPanel_Top"));
  QLabel_SelectInfo = static_cast<TLabel*>(find("QLabel_SelectInfo"));
  QPanel_Base = static_cast<TPanel*>(find("QPanel_Base"));
  pGroup = static_cast<TGroupBox*>(find("pGroup"));
  bICRadio = static_cast<TRadioButton*>(find("bICRadio"));
  eCACombo = static_cast<TComboBox*>(find("eCACombo"));
  bFileRadio = static_cast<TRadioButton*>(find("bFileRadio"));
  eFileEdit = static_cast<TEdit*>(find("eFileEdit"));
  SpeedButton_FileDialog = static_cast<TSpeedButton*>(find("SpeedButton_FileDialog"));
  QLabel1 = static_cast<TLabel*>(find("QLabel1"));
  QLabel2 = static_cast<TLabel*>(find("QLabel2"));
  QLabel3 = static_cast<TLabel*>(find("QLabel3"));
  QLabel4 = static_cast<TLabel*>(find("QLabel4"));
  QPanel_Footer = static_cast<TPanel*>(find("QPanel_Footer"));
  bOK = static_cast<TButton*>(find("bOK"));
  bCancel = static_cast<TButton*>(find("bCancel"));
  dOpenDialog = static_cast<TOpenDialog*>(find("dOpenDialog"));
  ActionList1 = static_cast<TActionList*>(find("ActionList1"));
  ActionSelectFile = static_cast<TAction*>(find("ActionSelectFile"));

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  bOK->OnClick = [this](TObject* s) { bOKClick(s); };
  bCancel->OnClick = [this](TObject* s) { bCancelClick(s); };
  bICRadio->OnClick = [this](TObject* s) { bICRadioClick(s); };
  // Both radio buttons share one handler, which decides from whichever of them is checked.
  bFileRadio->OnClick = [this](TObject* s) { bICRadioClick(s); };
  eCACombo->OnDropDown = [this](TObject* s) { eCAComboDropDown(s); };
  ActionSelectFile->OnExecute = [this](TObject* s) { eFileEditArrowClick(s); };
  eFileEdit->OnEnter = [this](TObject* s) { eFileEditEnter(s); };
  eFileEdit->OnExit = [this](TObject* s) { eFileEditExit(s); };
  bICRadio->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { bICRadioKeyDown(s, k, sh); };
  bFileRadio->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { bFileRadioKeyDown(s, k, sh); };
  eCACombo->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { eCAComboKeyDown(s, k, sh); };
  eFileEdit->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { eFileEditKeyDown(s, k, sh); };
  Created();
}

TSyomeiDlgf::~TSyomeiDlgf() { Destroying(); }

void TSyomeiDlgf::FormCreate(TObject*) {
  // The list is created here rather than in the constructor, so it exists only between the form's
  // create and destroy events.
  FProviderList = std::make_unique<std::vector<std::string>>();
  QPanel_Footer->Color = GetNamedColor("ダイアログフッター");
  QPanel_Base->Color = GetNamedColor("ダイアログ背景");
}

void TSyomeiDlgf::FormDestroy(TObject*) { FProviderList.reset(); }

void TSyomeiDlgf::bOKClick(TObject*) {
  // Neither a card nor a file: the dialog stays open, without a word.
  if (GetSelectedProviderName().empty() && GetCertFileName().empty()) return;
  if (bICRadio->Checked()) SavePrevCardName(eCACombo->Text(), Owner());
  ModalResult = mrOk;
}

void TSyomeiDlgf::bCancelClick(TObject*) { ModalResult = mrCancel; }

void TSyomeiDlgf::bICRadioClick(TObject*) {
  if (bICRadio->Checked()) {
    eCACombo->Enabled = true;
    eFileEdit->Enabled = false;
  } else if (bFileRadio->Checked()) {
    eCACombo->Enabled = false;
    eFileEdit->Enabled = true;
  }
}

void TSyomeiDlgf::eCAComboDropDown(TObject*) {
  // The message appears only when the card choice is active and no installed provider made it into
  // the combo box.
  if (bICRadio->Checked() && eCACombo->Items.empty())
    MessageDlg("電子証明書のドライバが登録されていません。\r\n"
               "使用する電子証明書のドライバをインストールしてください。",
               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

void TSyomeiDlgf::eFileEditArrowClick(TObject*) {
  // The open dialog can change the current directory, so the directory is restored whatever the
  // dialog returns, and then the form is brought back to the front.
  std::string dir = GetCurrentDir();
  if (dOpenDialog->Execute()) eFileEdit->SetText(dOpenDialog->FileName);
  SetCurrentDir(dir);
  BringToFront();
}

void TSyomeiDlgf::eFileEditEnter(TObject*) { SpeedButton_FileDialog->Visible = true; }

void TSyomeiDlgf::eFileEditExit(TObject*) { SpeedButton_FileDialog->Visible = false; }

void TSyomeiDlgf::MoveOnKey(WORD& Key, TShiftState Shift) {
  // Return moves the focus to the next control and End moves it to OK; while Shift or Alt is held,
  // neither key does anything, and Key is never changed.
  if (Shift.Contains(TShiftState::ssShift) || Shift.Contains(TShiftState::ssAlt)) return;
  if (Key == VK_RETURN)
    Perform(WM_NEXTDLGCTL, 0, 0);
  else if (Key == VK_END)
    bOK->SetFocus();
}

void TSyomeiDlgf::bICRadioKeyDown(TObject*, WORD& Key, TShiftState Shift) { MoveOnKey(Key, Shift); }
void TSyomeiDlgf::bFileRadioKeyDown(TObject*, WORD& Key, TShiftState Shift) { MoveOnKey(Key, Shift); }
void TSyomeiDlgf::eCAComboKeyDown(TObject*, WORD& Key, TShiftState Shift) { MoveOnKey(Key, Shift); }
void TSyomeiDlgf::eFileEditKeyDown(TObject*, WORD& Key, TShiftState Shift) { MoveOnKey(Key, Shift); }

void TSyomeiDlgf::SpeedButton_FileDialogClick(TObject*) {}

intptr_t TSyomeiDlgf::ChildKey(TWinControl* Control, WORD Key, TShiftState Shift) {
  intptr_t result = 0;
  // result starts at 0, so the default child-key handling always decides.
  if (result == 0) result = DefaultChildKey(Control, Key, Shift);
  return result;
}

void TSyomeiDlgf::SetProviderList(const std::string& Text) {
  *FProviderList = SplitLines(Text);
  std::vector<std::string> installed;

  TCryptEnumProviders enumerator = ChooseProviderEnumerator();
  // Enumerates providers by index until a call fails. The first call asks only for the name's
  // size, and the second fills a zeroed buffer one byte larger, so the name always ends with a
  // terminator.
  for (DWORD index = 0;; ++index) {
    DWORD size = 0;
    if (!EnumCryptProviders(enumerator, index, nullptr, &size)) break;
    std::vector<char> buffer(size + 1, '\0');
    if (EnumCryptProviders(enumerator, index, buffer.data(), &size)) {
      std::string name(buffer.data());
      // Each installed provider collects the display value of every line whose name, with the
      // suffix cut, matches it regardless of ASCII case.
      for (const std::string& line : *FProviderList)
        if (SameTextAscii(CutSuffix(LineName(line)), name)) installed.push_back(LineValue(line));
    }
  }

  // Entries are added in list order, each display text at most once, and only when some installed
  // provider supplied that text.
  for (const std::string& line : *FProviderList) {
    std::string display = LineValue(line);
    // The first display name is skipped when the second is already in the combo box; for list
    // entries, this only happens when the second one came earlier in the list.
    if (display == "NDN法人認証カードサービス" &&
        eCACombo->IndexOfText("NDN　法人認証カード・AOSignサービス") >= 0)
      continue;
    if (!ListHasText(installed, display)) continue;
    if (eCACombo->IndexOfText(display) < 0) eCACombo->Items.push_back(display);
  }

  // A single card is selected at once. With several cards, a remembered name that matches an entry
  // selects it, and an empty name leaves nothing selected.
  if (eCACombo->Items.size() == 1) {
    eCACombo->ItemIndex = 0;
  } else {
    std::string prev = LoadPrevCardName(Owner());
    int i = prev.empty() ? -1 : eCACombo->IndexOfText(prev);
    if (i >= 0) eCACombo->ItemIndex = i;
  }
}

void TSyomeiDlgf::SetTaxKind(int Kind) {
  FTaxKind = Kind;
  // Kind 0 asks for the national-tax certificate, and any other value asks for the local-tax one.
  QLabel_SelectInfo->Caption = Kind == 0 ? "国税に使用する電子証明書を選択してください。"
                                         : "地方税に使用する電子証明書を選択してください。";
}

void TSyomeiDlgf::SetSignTypeCaptions(int SignType) {
  // Only sign types 7 and 8 change the captions; other types keep the form's own.
  if (SignType == 7 || SignType == 8) {
    Caption = "電子証明書の選択";
    QLabel1->Caption = "閲覧申請に使用する電子証明書がICカードの場合、";
  }
}

bool TSyomeiDlgf::IsICCardSelected() { return bICRadio->Checked(); }

std::string TSyomeiDlgf::GetCertFileName() {
  // While the card choice is active, the file name counts as empty, so bOKClick sees only the
  // active choice.
  return bICRadio->Checked() ? std::string() : eFileEdit->Text;
}

std::string TSyomeiDlgf::GetSelectedProviderName() {
  if (!bICRadio->Checked()) return {};
  std::string text = eCACombo->Text();
  // Maps the combo text to the first line with exactly that display value, so case matters here,
  // and returns its provider name with the suffix cut. Hand-typed text that matches no line gives
  // an empty name.
  for (const std::string& line : *FProviderList)
    if (LineValue(line) == text) return CutSuffix(LineName(line));
  return {};
}

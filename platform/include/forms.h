// Headless forms of the platform layer: the small set of form classes, standard controls, an
// open-file dialog, actions with keyboard shortcuts and the message dialogs that a library written
// against the Windows form framework uses. A form is built from a layout table (the data a form
// designer would store), its handlers are the library's own code, and showing it modally asks the
// layer's user (plat::AskUser, AskKind::Form). The person's answer is applied to the controls as
// input: clicks, a choice in a list, typed text, key presses, so the form's handlers run as they
// would on a real screen.
//
// Texts held by the controls are in the ANSI code page (932), as the libraries keep them; the
// questions put to the user carry UTF-8. An edit or open-file dialog laid out with `utf8` keeps
// its text in UTF-8 instead: a path typed or chosen there reaches the caller exactly, whatever
// characters it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wintypes.h"

#ifndef VK_TAB
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_F4 0x73
#endif
#ifndef WM_NEXTDLGCTL
#define WM_NEXTDLGCTL 0x0028
#endif
#ifndef SEM_NOOPENFILEERRORBOX
#define SEM_NOOPENFILEERRORBOX 0x8000
#endif

namespace vcl {

// Colour reference 0x00BBGGRR; values with the high byte 0xFF name a system colour.
using TColor = int32_t;
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);

// Modal results, numerically the same as the message-box answers (IDOK ...).
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                       mrIgnore = 5, mrYes = 6, mrNo = 7;

class TShiftState {
 public:
  enum Flag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
  TShiftState() = default;
  explicit TShiftState(unsigned flags) : flags_(flags) {}
  bool Contains(Flag f) const { return (flags_ & f) != 0; }
  unsigned Flags() const { return flags_; }

 private:
  unsigned flags_ = 0;
};
using TShiftFlag = TShiftState::Flag;

// A keyboard shortcut: key code plus shift flags.
struct TShortCut {
  WORD key = 0;
  unsigned shift = 0;
  bool operator==(const TShortCut&) const = default;
};

class TObject;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

class TObject {
 public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

// Owner of components: frees them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  std::string Name;
  // The owned component of that name, or null.
  TComponent* FindComponent(const std::string& name) const;
  const std::vector<TComponent*>& Components() const { return owned_; }

 private:
  TComponent* owner_;
  std::vector<TComponent*> owned_;  // in creation order; freed in reverse
};

class TForm;
class TWinControl;

class TAction : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TAction"; }
  std::string Caption;
  TShortCut ShortCut;
  TNotifyEvent OnExecute;
  bool Execute();
};

class TActionList : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TActionList"; }
  std::vector<TAction*> Actions;
};

class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  TForm* ParentForm() const;

  int Left = 0, Top = 0, Width = 0, Height = 0;
  enum class TAlign { alNone, alTop, alBottom, alClient } Align = TAlign::alNone;
  std::string Caption;
  TColor Color = clBtnFace;
  TColor FontColor = clWindowText;
  bool Visible = true;
  bool Enabled = true;
  bool AutoSize = false;
  TAction* Action = nullptr;
  TNotifyEvent OnClick;

  // A click: the bound action runs when there is one, else OnClick.
  virtual void Click();
  virtual bool IsWindowed() const { return false; }
  // Shown and enabled together with every parent.
  bool Showing() const;
  bool EnabledChain() const;

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }
  bool IsWindowed() const override { return true; }

  int TabOrder = 0;
  bool TabStop = false;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;

  // Children in the order they were placed.
  const std::vector<TControl*>& Controls() const { return children_; }
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

 private:
  friend class TControl;
  std::vector<TControl*> children_;
};

class TPanel : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TPanel"; }
  bool Bevel = false;
};

class TGroupBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TGroupBox"; }
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  std::string ClassName() const override { return "TLabel"; }
};

// Radio buttons are exclusive among the radio buttons of one parent; only the checked one is a
// tab stop, as on the Windows dialog manager.
class TRadioButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TRadioButton"; }
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  void Click() override;

 private:
  bool checked_ = false;
};

class TComboBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TComboBox"; }
  enum class TComboStyle { csDropDown, csDropDownList } Style = TComboStyle::csDropDown;
  int ItemHeight = 0;
  std::vector<std::string> Items;
  int ItemIndex = -1;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnChange;
  // The text of the selected item, empty when none is selected.
  std::string Text() const;
  // Index of the item equal to `text` without regard to ASCII letter case, or -1.
  int IndexOfText(const std::string& text) const;
  // A person opens the list (OnDropDown runs) and picks item `index`.
  void DropDownAndSelect(int index);
};

class TEdit : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TEdit"; }
  ~TEdit() override;  // a password edit wipes its text
  std::string Text;  // in UTF-8 when Utf8 is set
  char PasswordChar = 0;
  bool ImeOff = false;
  bool Utf8 = false;
  TNotifyEvent OnChange;
  void SetText(const std::string& text);
};

class TButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
  std::string ClassName() const override { return "TButton"; }
  TModalResult ModalResult = mrNone;
  void Click() override;
};

class TSpeedButton : public TControl {
 public:
  using TControl::TControl;
  std::string ClassName() const override { return "TSpeedButton"; }
};

class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TOpenDialog"; }
  enum Option : unsigned { ofHideReadOnly = 1, ofNoChangeDir = 2, ofEnableSizing = 4 };
  std::string Filter;
  unsigned Options = 0;
  std::string FileName;  // in UTF-8 when Utf8 is set
  std::string InitialDir;
  bool Utf8 = false;
  // Asks the user for a file; on OK FileName holds its full path. In the code page, a path with
  // a character it lacks is refused with a message box and the dialog is shown again.
  bool Execute();
};

// One entry of a form's layout table.
struct TControlLayout {
  enum class Kind { Panel, GroupBox, Label, RadioButton, ComboBox, Edit, Button, SpeedButton };
  Kind kind;
  const char* name;
  const char* parent;  // null: the form itself
  int left, top, width, height;
  const char* caption = "";
  TControl::TAlign align = TControl::TAlign::alNone;
  TColor color = clBtnFace;
  TColor font_color = clWindowText;
  int tab_order = 0;
  bool tab_stop = false;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  char password_char = 0;
  bool ime_off = false;
  bool drop_down_list = false;
  int item_height = 0;
  const char* action = nullptr;
  TModalResult modal_result = mrNone;
  bool utf8 = false;  // an edit whose text is UTF-8
};

struct TActionLayout {
  const char* list;
  const char* name;
  const char* caption;
  TShortCut shortcut;
};

struct TOpenDialogLayout {
  const char* name;
  const char* filter;
  unsigned options;
  bool utf8 = false;  // FileName in UTF-8
};

struct TFormLayout {
  const char* class_name;  // names the form to the user hook
  const char* caption;
  int client_width, client_height;
  TColor color;
  const char* font_name;
  int font_height;
  int font_charset;
  int text_height;
  std::vector<TControlLayout> controls;
  std::vector<TActionLayout> actions;
  std::vector<TOpenDialogLayout> dialogs;
  // The buttons that a person's plain "OK" and "Cancel" answers press.
  const char* accept_button;
  const char* reject_button;
};

class TForm : public TWinControl {
 public:
  // Builds the controls, actions and dialogs of `layout`, owned by the form.
  TForm(TComponent* owner, const TFormLayout& layout);
  ~TForm() override;
  std::string ClassName() const override { return class_name_; }

  int ClientWidth = 0, ClientHeight = 0;
  bool DialogBorder = true;
  struct TFont {
    std::string Name;
    int Height = 0;
    int Charset = 0;
  } Font;
  int TextHeight = 0;
  TModalResult ModalResult = mrNone;
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;

  // Shows the form modally: asks the user until the form has a modal result.
  TModalResult ShowModal();
  // Closing with the window's close box.
  void Close();
  void BringToFront() {}
  TWinControl* ActiveControl() const { return active_; }
  void FocusControl(TWinControl* control);
  // The next (or previous) focusable tab stop after `from`, wrapping around.
  TWinControl* FindNextControl(TWinControl* from, bool forward) const;
  // Window messages the form handles itself: WM_NEXTDLGCTL (wparam 0: next, 1: previous).
  intptr_t Perform(unsigned msg, uintptr_t wparam, intptr_t lparam);
  // A key pressed by the person while `control` has the focus: shortcuts of the form's actions,
  // then the child-key notification (Tab), then the control's OnKeyDown, then the control's
  // own handling (Enter or Space press a focused button).
  void PressKey(TWinControl* control, WORD key, TShiftState shift);

  // For the form's own constructor: fires OnCreate; the destructor of the subclass fires
  // OnDestroy through Destroying().
  void Created();
  void Destroying();

 protected:
  // The child-key notification: returns non-zero when the key was handled. The default moves
  // the focus on Tab / Shift+Tab.
  virtual intptr_t ChildKey(TWinControl* control, WORD key, TShiftState shift);
  intptr_t DefaultChildKey(TWinControl* control, WORD key, TShiftState shift);

 private:
  friend class TWinControl;
  std::string class_name_;
  std::string accept_, reject_;
  TWinControl* active_ = nullptr;
  bool destroyed_ = false;
};

// The modal-show protocol with the user hook, for tools that answer forms (pagehost, tests):
//   question fields: "<control>" = state (radio/check "1"/"0", edit text with a password edit's
//   characters masked, combo's selected text, label/button caption), "<control>.enabled" = "0"
//   and "<control>.visible" = "0" when so, "<control>.color" = colour as 6 hex digits (panels),
//   "focus" = the focused control; choices = the items of the form's first combo box.
//   answer: fields "<control>" apply in tab order (radio "1" clicks it, a combo gets the item
//   with that text, an edit gets the text typed, a button or speed button "click" clicks it);
//   choice >= 0 picks that item of the first combo box; text goes into the password edit; then
//   fields "keys" = key names separated by spaces ("Enter", "End", "F4", "Tab", "Space",
//   "Escape", with "Shift+" / "Alt+" / "Ctrl+"), pressed in the focused control; then result
//   IDOK presses the accept button, IDCANCEL the reject button, 0 leaves the form open and asks
//   again, anything else closes it with the close box.
// A form left open by kMaxRounds answers in a row is closed with the close box.
constexpr int kMaxRounds = 64;

// Message dialogs of the framework, answered through the user hook as message boxes.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
// Returns the modal result of the button pressed (mrRetry, mrCancel ...).
int MessageDlg(const std::string& msg, TMsgDlgType type, const std::vector<TMsgDlgBtn>& buttons,
               TMsgDlgBtn default_button);
// A plain message with an OK button, captioned with the application's title.
void ShowMessage(const std::string& msg);
// The application's title (the program's name unless set).
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The process's current folder (run-time library helpers of the framework).
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);

// Conversions used by the kit at the user hook (exposed for its tools and tests).
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace vcl

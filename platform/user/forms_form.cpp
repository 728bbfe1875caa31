// A form built from its layout table, and the keyboard and focus handling of the dialog manager
// that the forms' handlers rely on (next control in tab order, shortcuts, Enter on a button).
#include <algorithm>
#include <stdexcept>

#include "forms.h"

namespace vcl {
namespace {

// Creates the control kind named in the layout entry, owned by the form, and copies the shared
// properties; the caller attaches it to its parent afterwards.
TControl* MakeControl(TForm* form, const TControlLayout& s) {
  using K = TControlLayout::Kind;
  TControl* c = nullptr;
  switch (s.kind) {
    case K::Panel: c = new TPanel(form); break;
    case K::GroupBox: c = new TGroupBox(form); break;
    case K::Label: c = new TLabel(form); break;
    case K::RadioButton: {
      auto* r = new TRadioButton(form);
      r->SetChecked(s.checked);
      c = r;
      break;
    }
    case K::ComboBox: {
      auto* cb = new TComboBox(form);
      cb->Style = s.drop_down_list ? TComboBox::TComboStyle::csDropDownList
                                   : TComboBox::TComboStyle::csDropDown;
      cb->ItemHeight = s.item_height;
      c = cb;
      break;
    }
    case K::Edit: {
      auto* e = new TEdit(form);
      e->PasswordChar = s.password_char;
      e->ImeOff = s.ime_off;
      e->Utf8 = s.utf8;
      c = e;
      break;
    }
    case K::Button: {
      auto* b = new TButton(form);
      b->ModalResult = s.modal_result;
      c = b;
      break;
    }
    case K::SpeedButton: c = new TSpeedButton(form); break;
  }
  c->Name = s.name;
  c->Left = s.left;
  c->Top = s.top;
  c->Width = s.width;
  c->Height = s.height;
  c->Caption = s.caption ? s.caption : "";
  c->Align = s.align;
  c->Color = s.color;
  c->FontColor = s.font_color;
  c->Enabled = s.enabled;
  c->Visible = s.visible;
  // Tab order and tab stops are set only on windowed controls; labels and other non-windowed
  // controls take neither.
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    w->TabOrder = s.tab_order;
    // Radio buttons keep the tab stop of their checked state.
    if (!dynamic_cast<TRadioButton*>(c)) w->TabStop = s.tab_stop;
  }
  return c;
}

// Windowed children of `parent` in tab order.
std::vector<TWinControl*> TabChildren(const TWinControl* parent) {
  // Non-windowed children are skipped, so they never receive the focus through the tab walk.
  std::vector<TWinControl*> v;
  for (TControl* c : parent->Controls())
    if (auto* w = dynamic_cast<TWinControl*>(c)) v.push_back(w);
  // A stable sort keeps the creation order among controls with equal TabOrder.
  std::stable_sort(v.begin(), v.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder < b->TabOrder; });
  return v;
}

// The walk is depth-first and pre-order: each child comes before its own children, so a panel's
// contents follow the panel in the tab sequence.
void TabWalk(const TWinControl* parent, std::vector<TWinControl*>& out) {
  for (TWinControl* w : TabChildren(parent)) {
    out.push_back(w);
    TabWalk(w, out);
  }
}

}  // namespace

// Builds the form in four passes over the layout: controls, then action lists and actions, then
// bindings of controls to actions, then open dialogs. A parent is found by name with
// FindComponent, so it must appear earlier in the controls list.
TForm::TForm(TComponent* owner, const TFormLayout& layout) : TWinControl(owner) {
  class_name_ = layout.class_name;
  // Skips the first character of class_name, so class_name must be non-null and non-empty.
  Name = layout.class_name + 1;  // the form object's name: the class name without its T
  Caption = layout.caption ? layout.caption : "";
  ClientWidth = layout.client_width;
  ClientHeight = layout.client_height;
  // The outer size equals the client size; no border or caption size is added here.
  Width = ClientWidth;
  Height = ClientHeight;
  Color = layout.color;
  Font.Name = layout.font_name ? layout.font_name : "";
  Font.Height = layout.font_height;
  Font.Charset = layout.font_charset;
  TextHeight = layout.text_height;
  accept_ = layout.accept_button ? layout.accept_button : "";
  reject_ = layout.reject_button ? layout.reject_button : "";

  for (const TControlLayout& s : layout.controls) {
    TControl* c = MakeControl(this, s);
    TWinControl* parent = this;
    if (s.parent) {
      parent = dynamic_cast<TWinControl*>(FindComponent(s.parent));
      // The parent must be a windowed control created by an earlier entry; a name that is unknown
      // or not windowed throws.
      if (!parent) throw std::logic_error(std::string("form layout: no parent ") + s.parent);
    }
    c->SetParent(parent);
  }
  for (const TActionLayout& a : layout.actions) {
    // An action list is created the first time an action names it, so later actions naming the
    // same list join that one.
    auto* list = dynamic_cast<TActionList*>(FindComponent(a.list));
    if (!list) {
      list = new TActionList(this);
      list->Name = a.list;
    }
    auto* act = new TAction(this);
    act->Name = a.name;
    act->Caption = a.caption;
    act->ShortCut = a.shortcut;
    list->Actions.push_back(act);
  }
  // This is a second pass because all controls must exist before actions can be bound to them, and
  // the actions are created only after the first pass.
  for (const TControlLayout& s : layout.controls) {
    if (!s.action) continue;
    auto* act = dynamic_cast<TAction*>(FindComponent(s.action));
    if (!act) throw std::logic_error(std::string("form layout: no action ") + s.action);
    auto* c = dynamic_cast<TControl*>(FindComponent(s.name));
    c->Action = act;
    c->Caption = act->Caption;  // a control bound to an action shows the action's caption
  }
  for (const TOpenDialogLayout& d : layout.dialogs) {
    auto* od = new TOpenDialog(this);
    od->Name = d.name;
    od->Filter = d.filter;
    od->Options = d.options;
    od->Utf8 = d.utf8;
  }
}

// Destroying checks destroyed_, so OnDestroy fires only once even if Destroying already ran before
// the destructor.
TForm::~TForm() { Destroying(); }

void TForm::Created() {
  if (OnCreate) OnCreate(this);
}

void TForm::Destroying() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnDestroy) OnDestroy(this);
}

// Close only sets the result; the modal loop in ShowModal ends when it sees ModalResult change.
void TForm::Close() { ModalResult = mrCancel; }

// A control that cannot take the focus is ignored, and null clears the focus. The old control's
// OnExit runs after active_ already names the new control.
void TForm::FocusControl(TWinControl* control) {
  if (control == active_ || (control && !control->CanFocus())) return;
  TWinControl* old = active_;
  active_ = control;
  if (old && old->OnExit) old->OnExit(old);
  if (control && control->OnEnter) control->OnEnter(control);
}

TWinControl* TForm::FindNextControl(TWinControl* from, bool forward) const {
  std::vector<TWinControl*> all;
  TabWalk(this, all);
  if (all.empty()) return nullptr;
  auto it = std::find(all.begin(), all.end(), from);
  // With no known start, a forward walk begins at the last index so its first step wraps to index
  // 0, and a backward walk begins at 0 so its first step lands on the last. For example, with 3
  // controls going forward, start is 2 and step 1 gives index 0.
  size_t start = it == all.end() ? (forward ? all.size() - 1 : 0) : size_t(it - all.begin());
  // At most one full turn is made; the last step returns to `from` itself, and null is returned
  // when no control qualifies.
  for (size_t step = 1; step <= all.size(); ++step) {
    size_t i = forward ? (start + step) % all.size() : (start + all.size() - step) % all.size();
    TWinControl* w = all[i];
    // Containers do not take the focus themselves; their children are in the walk.
    if (w->TabStop && w->CanFocus() && !dynamic_cast<TPanel*>(w) && !dynamic_cast<TGroupBox*>(w))
      return w;
  }
  return nullptr;
}

intptr_t TForm::Perform(unsigned msg, uintptr_t wparam, intptr_t lparam) {
  // Only the relative form (lparam 0) is handled: wparam 0 moves forward and a nonzero wparam
  // moves backward. Every other message is ignored and returns 0.
  if (msg == WM_NEXTDLGCTL && lparam == 0) {
    if (TWinControl* next = FindNextControl(active_, wparam == 0)) FocusControl(next);
    return 0;
  }
  return 0;
}

intptr_t TForm::DefaultChildKey(TWinControl*, WORD key, TShiftState shift) {
  if (key == VK_TAB && !shift.Contains(TShiftState::ssAlt) && !shift.Contains(TShiftState::ssCtrl)) {
    // Shift+Tab sends wparam 1, which moves the focus backward.
    Perform(WM_NEXTDLGCTL, shift.Contains(TShiftState::ssShift) ? 1 : 0, 0);
    return 1;
  }
  return 0;
}

intptr_t TForm::ChildKey(TWinControl* control, WORD key, TShiftState shift) {
  return DefaultChildKey(control, key, shift);
}

// Order of handling: a matching action shortcut wins outright, then the form's ChildKey, then the
// control's OnKeyDown, which can set key to 0 to consume it.
void TForm::PressKey(TWinControl* control, WORD key, TShiftState shift) {
  if (!control || !control->CanFocus()) return;
  for (TComponent* c : Components()) {
    auto* act = dynamic_cast<TAction*>(c);
    // The shift flags must match exactly, so Ctrl+Shift+X does not fire an action bound to Ctrl+X.
    if (act && act->ShortCut.key == key && act->ShortCut.shift == shift.Flags()) {
      act->Execute();
      return;
    }
  }
  if (ChildKey(control, key, shift) != 0) return;
  if (control->OnKeyDown) control->OnKeyDown(control, key, shift);
  if (key == 0) return;
  // The key reaches the control: a focused button is pressed by Enter or Space. Only when the
  // key went to the control that still has the focus, as the handler may have moved it.
  if (auto* b = dynamic_cast<TButton*>(control))
    if ((key == VK_RETURN || key == VK_SPACE) && shift.Flags() == 0 && control == active_ &&
        b->CanFocus())
      b->Click();
}

}  // namespace vcl

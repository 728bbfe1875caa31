// Components and controls of the headless form kit: ownership, parents, focus and the small
// behaviours of each standard control that a form's handlers rely on.
#include <algorithm>
#include <cctype>

#include "forms.h"
#include "userhook.h"

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
  // Freed in reverse creation order; each child unhooks itself from this list first.
  while (!owned_.empty()) {
    TComponent* c = owned_.back();
    owned_.pop_back();
    // Clearing owner_ makes the child's destructor skip removing itself from owned_, which this
    // loop has already done.
    c->owner_ = nullptr;
    delete c;
  }
  // A component deleted directly, rather than by its owner, removes itself from the owner's list
  // so the owner does not delete it again.
  if (owner_) {
    auto& v = owner_->owned_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : owned_)
    if (c->Name == name) return c;
  return nullptr;
}

bool TAction::Execute() {
  // Returns false when there is no handler, so callers can tell whether anything ran.
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

TControl::~TControl() { SetParent(nullptr); }

TWinControl::~TWinControl() {
  // Children left behind lose their parent pointer, so their own SetParent(nullptr) does not touch
  // this destroyed list.
  for (TControl* c : children_) c->parent_ = nullptr;
}

// Leaving the old parent first keeps a control in at most one children list. Setting the same
// parent again moves the control to the end.
void TControl::SetParent(TWinControl* parent) {
  if (parent_) {
    auto& v = parent_->children_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

TForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->Parent()) c = c->Parent();
  // Only a topmost ancestor that is a TForm counts; a chain ending in any other control gives
  // nullptr.
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::Click() {
  // An assigned Action replaces OnClick entirely, even when the action has no OnExecute.
  if (Action) {
    Action->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

// The control is hidden if it or any ancestor has Visible false. EnabledChain works the same way
// for Enabled.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible) return false;
  return true;
}

bool TControl::EnabledChain() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Enabled) return false;
  return true;
}

// A form itself never takes focus; only controls within it do.
bool TWinControl::CanFocus() const { return Showing() && EnabledChain() && !dynamic_cast<const TForm*>(this); }

void TWinControl::SetFocus() {
  if (TForm* f = ParentForm()) f->FocusControl(this);
}

bool TWinControl::Focused() const {
  TForm* f = ParentForm();
  return f && f->ActiveControl() == this;
}

void TRadioButton::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // TabStop follows the checked state, so only the checked button of a group is a tab stop.
  TabStop = value;
  // Exclusion covers only radio buttons under the same parent. A button without a parent clears no
  // others.
  if (value && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* r = dynamic_cast<TRadioButton*>(c);
      if (r && r != this && r->checked_) {
        r->checked_ = false;
        r->TabStop = false;
      }
    }
  }
}

void TRadioButton::Click() {
  // A click checks the button first; its handler then sees the new state.
  SetChecked(true);
  TControl::Click();
}

std::string TComboBox::Text() const {
  if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) return {};
  return Items[static_cast<size_t>(ItemIndex)];
}

int TComboBox::IndexOfText(const std::string& text) const {
  for (size_t i = 0; i < Items.size(); ++i) {
    const std::string& s = Items[i];
    if (s.size() == text.size() &&
        std::equal(s.begin(), s.end(), text.begin(), [](unsigned char a, unsigned char b) {
          // Bytes pass through unsigned char so tolower gets valid arguments; the first
          // case-insensitive match wins.
          return std::tolower(a) == std::tolower(b);
        }))
      return static_cast<int>(i);
  }
  return -1;
}

void TComboBox::DropDownAndSelect(int index) {
  // OnDropDown fires even when the index is then refused. OnChange fires only when ItemIndex
  // really changes.
  if (OnDropDown) OnDropDown(this);
  if (index < 0 || index >= static_cast<int>(Items.size()) || index == ItemIndex) return;
  ItemIndex = index;
  if (OnChange) OnChange(this);
}

TEdit::~TEdit() {
  if (PasswordChar) plat::WipeString(Text);
}

void TEdit::SetText(const std::string& text) {
  // With a password character set, the old text is wiped before it is replaced.
  if (PasswordChar) plat::WipeString(Text);
  Text = text;
  if (OnChange) OnChange(this);
}

void TButton::Click() {
  TControl::Click();
  // The form's ModalResult is set only after the click handlers have run.
  if (ModalResult != mrNone)
    if (TForm* f = ParentForm()) f->ModalResult = ModalResult;
}

}  // namespace vcl

// Modal show of a form through the layer's user: the form's state goes out as a question, the
// answer comes back as a person's input, applied control by control so that the form's own
// handlers decide what happens (see the protocol in forms.h).
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "forms.h"
#include "userhook.h"
#include "winuser.h"

namespace vcl {
namespace {

// Unlike the focus walk of the form code, this walk includes non-windowed controls, which sort as
// TabOrder 0, so labels are reported in the question too.
void TabWalk(const TWinControl* parent, std::vector<TControl*>& out) {
  std::vector<TControl*> kids(parent->Controls().begin(), parent->Controls().end());
  std::stable_sort(kids.begin(), kids.end(), [](TControl* a, TControl* b) {
    auto* wa = dynamic_cast<TWinControl*>(a);
    auto* wb = dynamic_cast<TWinControl*>(b);
    return (wa ? wa->TabOrder : 0) < (wb ? wb->TabOrder : 0);
  });
  for (TControl* c : kids) {
    out.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) TabWalk(w, out);
  }
}

// Writes the low 24 bits as six hex digits; for example, 0x00FF8000 gives "FF8000".
std::string Hex6(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c) & 0xFFFFFFu);
  return buf;
}

// The first combo box in walk order is the only one whose items become the question's choices, and
// a numeric choice in the answer selects in that same box.
TComboBox* FirstCombo(const std::vector<TControl*>& all) {
  for (TControl* c : all)
    if (auto* cb = dynamic_cast<TComboBox*>(c)) return cb;
  return nullptr;
}

// Each control is reported under its Name; ".enabled" and ".visible" keys are added only when they
// are off, and panels always add ".color".
plat::Question StateOf(TForm& form, const std::vector<TControl*>& all) {
  plat::Question q;
  q.kind = plat::AskKind::Form;
  q.owner = form.ClassName();
  q.caption = AnsiToUtf8(form.Caption);
  for (TControl* c : all) {
    std::string value;
    // A password edit reports one mask character per byte of its text, so the field carries only
    // the text's length and not its contents.
    if (auto* r = dynamic_cast<TRadioButton*>(c))
      value = r->Checked() ? "1" : "0";
    else if (auto* e = dynamic_cast<TEdit*>(c))
      value = e->PasswordChar ? std::string(e->Text.size(), e->PasswordChar) : e->Utf8 ? e->Text : AnsiToUtf8(e->Text);
    else if (auto* cb = dynamic_cast<TComboBox*>(c))
      value = AnsiToUtf8(cb->Text());
    else if (dynamic_cast<TPanel*>(c) || dynamic_cast<TGroupBox*>(c))
      value = AnsiToUtf8(c->Caption);
    else
      value = AnsiToUtf8(c->Caption);
    q.fields[c->Name] = value;
    if (!c->Enabled) q.fields[c->Name + ".enabled"] = "0";
    if (!c->Visible) q.fields[c->Name + ".visible"] = "0";
    if (dynamic_cast<TPanel*>(c)) q.fields[c->Name + ".color"] = Hex6(c->Color);
  }
  if (form.ActiveControl()) q.fields["focus"] = form.ActiveControl()->Name;
  if (TComboBox* cb = FirstCombo(all))
    for (const std::string& item : cb->Items) q.choices.push_back(AnsiToUtf8(item));
  return q;
}

// Removes Shift+, Alt+ and Ctrl+ prefixes in any order, then matches the rest exactly against the
// key names; for example, "Shift+Tab" gives VK_TAB with ssShift. An unknown name returns false,
// and the caller skips that word.
bool ParseKey(const std::string& word, WORD& key, unsigned& shift) {
  std::string rest = word;
  shift = 0;
  for (;;) {
    if (rest.rfind("Shift+", 0) == 0) { shift |= TShiftState::ssShift; rest.erase(0, 6); }
    else if (rest.rfind("Alt+", 0) == 0) { shift |= TShiftState::ssAlt; rest.erase(0, 4); }
    else if (rest.rfind("Ctrl+", 0) == 0) { shift |= TShiftState::ssCtrl; rest.erase(0, 5); }
    else break;
  }
  static const struct { const char* name; WORD key; } kKeys[] = {
      {"Enter", VK_RETURN}, {"End", VK_END}, {"Home", VK_HOME}, {"F4", VK_F4},
      {"Tab", VK_TAB},      {"Space", VK_SPACE}, {"Escape", VK_ESCAPE}};
  for (const auto& k : kKeys)
    if (rest == k.name) { key = k.key; return true; }
  return false;
}

// One control's part of the answer, as a person would do it: focus it, then act on it.
void Apply(TForm& form, TControl* c, const std::string& utf8) {
  auto* w = dynamic_cast<TWinControl*>(c);
  if (w && !w->CanFocus()) return;  // nobody can type into a disabled or hidden control
  // A non-windowed control cannot take the focus, so it is checked for being shown and enabled up
  // its parent chain instead.
  if (!w && !(c->Showing() && c->EnabledChain())) return;
  if (auto* r = dynamic_cast<TRadioButton*>(c)) {
    // Only "1" acts, so an answer can check a radio button but never uncheck one.
    if (utf8 != "1") return;
    form.FocusControl(r);
    r->Click();
  } else if (auto* cb = dynamic_cast<TComboBox*>(c)) {
    form.FocusControl(cb);
    cb->DropDownAndSelect(cb->IndexOfText(Utf8ToAnsi(utf8)));
  } else if (auto* e = dynamic_cast<TEdit*>(c)) {
    form.FocusControl(e);
    std::string text = e->Utf8 ? utf8 : Utf8ToAnsi(utf8);
    e->SetText(text);
    // The local copy may hold a password, so it is wiped once the edit has the text.
    plat::WipeString(text);
  } else if (utf8 == "click") {
    if (w) form.FocusControl(w);
    c->Click();
  }
}

// Applies the answer in order: fields in walk order, then the combo choice, then the free text,
// then keys. Each step stops as soon as a handler sets ModalResult.
void ApplyAnswer(TForm& form, const std::vector<TControl*>& all, plat::Answer& a) {
  for (TControl* c : all) {
    if (form.ModalResult != mrNone) return;
    auto it = a.fields.find(c->Name);
    if (it != a.fields.end()) Apply(form, c, it->second);
  }
  if (form.ModalResult != mrNone) return;
  if (a.choice >= 0)
    if (TComboBox* cb = FirstCombo(all); cb && cb->CanFocus()) {
      form.FocusControl(cb);
      cb->DropDownAndSelect(a.choice);
    }
  if (!a.text.empty()) {
    for (TControl* c : all) {
      auto* e = dynamic_cast<TEdit*>(c);
      if (e && e->PasswordChar) {
        // The free text goes only to the first password edit in walk order, so an answer carrying
        // just text fills the password box.
        Apply(form, e, a.text);
        break;
      }
    }
  }
  if (auto it = a.fields.find("keys"); it != a.fields.end()) {
    std::istringstream words(it->second);
    std::string word;
    while (form.ModalResult == mrNone && words >> word) {
      WORD key = 0;
      unsigned shift = 0;
      if (ParseKey(word, key, shift)) form.PressKey(form.ActiveControl(), key, TShiftState(shift));
    }
  }
}

}  // namespace

// Each round rebuilds the walk, because handlers may have added, hidden or disabled controls, then
// sends the state, applies the answer and wipes the answer's strings.
TModalResult TForm::ShowModal() {
  ModalResult = mrNone;
  if (OnShow) OnShow(this);
  if (!active_) FocusControl(FindNextControl(nullptr, true));
  for (int round = 0; ModalResult == mrNone; ++round) {
    // After kMaxRounds answers that leave the form open, the form is closed with mrCancel.
    if (round >= kMaxRounds) {
      Close();
      break;
    }
    std::vector<TControl*> all;
    TabWalk(this, all);
    plat::Question q = StateOf(*this, all);
    plat::Answer a = plat::AskUser(q);
    ApplyAnswer(*this, all, a);
    plat::WipeString(a.text);
    for (auto& [name, value] : a.fields) plat::WipeString(value);
    if (ModalResult != mrNone) break;
    // IDOK and IDCANCEL press the form's accept or reject button when that button can take the
    // focus. Without such a button, IDCANCEL closes the form and IDOK does nothing, and any other
    // nonzero result closes it.
    if (a.result == IDOK || a.result == IDCANCEL) {
      TButton* b = dynamic_cast<TButton*>(FindComponent(a.result == IDOK ? accept_ : reject_));
      if (b && b->CanFocus()) {
        FocusControl(b);
        b->Click();
      } else if (a.result == IDCANCEL) {
        Close();
      }
    } else if (a.result != 0) {
      Close();
    }
  }
  return ModalResult;
}

}  // namespace vcl

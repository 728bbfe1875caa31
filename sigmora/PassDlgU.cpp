/*
 * Builds the password dialog from its form description, finds its controls by name and wires their
 * events to the handlers below. The panels take the shared named colours, the edit gets the focus
 * when shown, and the two buttons close the dialog with mrOk or mrCancel. After the dialog closes,
 * GetPassword returns the edit's text.
 */
#include "PassDlgU.h"

#include "NamedColors.h"
#include "SigmoraForms.h"

using namespace vcl;

TPassDlgf::TPassDlgf(TComponent* Owner) : TForm(Owner, PassDlgfForm()) {
  QPanel_Base = static_cast<TPanel*>(FindComponent("QPanel_Base"));
  pGroup = static_cast<TGroupBox*>(FindComponent("pGroup"));
  ePassWord = static_cast<TEdit*>(FindComponent("ePassWord"));
  QPanel_Footer = static_cast<TPanel*>(FindComponent("QPanel_Footer"));
  bOK = static_cast<TButton*>(FindComponent("bOK"));
  bCancel = static_cast<TButton*>(FindComponent("bCancel"));
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  bOK->OnClick = [this](TObject* s) { bOKClick(s); };
  bCancel->OnClick = [this](TObject* s) { bCancelClick(s); };
  ePassWord->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { ePassWordKeyDown(s, k, sh); };
  Created();
}

TPassDlgf::~TPassDlgf() { Destroying(); }

void TPassDlgf::FormCreate(TObject*) {
  QPanel_Footer->Color = GetNamedColor("ダイアログフッター");
  QPanel_Base->Color = GetNamedColor("ダイアログ背景");
}

void TPassDlgf::FormShow(TObject*) { ePassWord->SetFocus(); }

// An empty password is accepted too: the certificate file decides whether it is right.
void TPassDlgf::bOKClick(TObject*) { ModalResult = mrOk; }

void TPassDlgf::bCancelClick(TObject*) { ModalResult = mrCancel; }

void TPassDlgf::ePassWordKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
  // With Shift or Alt held nothing happens. Enter moves to the next control instead of closing the
  // dialog, unless the key came from a button. End jumps to OK.
  if (Shift.Contains(TShiftState::ssShift) || Shift.Contains(TShiftState::ssAlt)) return;
  if (Key == VK_RETURN) {
    if (!dynamic_cast<TButton*>(Sender)) Perform(WM_NEXTDLGCTL, 0, 0);
  } else if (Key == VK_END) {
    bOK->SetFocus();
  }
}

std::string TPassDlgf::GetPassword() { return ePassWord->Text; }

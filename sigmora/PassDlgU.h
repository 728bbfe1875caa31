// The password dialog of a certificate file.
#pragma once

#include <string>

#include "forms.h"

class TPassDlgf : public vcl::TForm {
 public:
  explicit TPassDlgf(vcl::TComponent* Owner);
  ~TPassDlgf() override;

  vcl::TPanel* QPanel_Base;
  vcl::TGroupBox* pGroup;
  vcl::TEdit* ePassWord;
  vcl::TPanel* QPanel_Footer;
  vcl::TButton* bOK;
  vcl::TButton* bCancel;

  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void bOKClick(vcl::TObject* Sender);
  void bCancelClick(vcl::TObject* Sender);
  void ePassWordKeyDown(vcl::TObject* Sender, WORD& Key, vcl::TShiftState Shift);

  // The typed password; the caller wipes its copy after use.
  std::string GetPassword();
};

// The certificate selection dialog: an IC card chosen by its kind among the installed
// cryptographic service providers, or a certificate file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms.h"

// The system's provider enumeration function (CryptEnumProvidersA).
typedef BOOL (*TCryptEnumProviders)(DWORD index, DWORD* reserved, DWORD flags, DWORD* prov_type,
                                    LPSTR name, DWORD* size);

// Name of installed provider number `index`: through `enumerator`, or without one from the
// registry key of installed providers. Without a buffer only the needed size (with the
// terminating zero) is stored.
bool EnumCryptProviders(TCryptEnumProviders enumerator, DWORD index, char* buffer, DWORD* size);

// Where the last chosen card would be remembered; no file is named, so nothing is kept.
struct TRememberedCardLocation {
  std::string FileName;
  std::string Section;
  std::string Key;
};
TRememberedCardLocation RememberedCardLocation(vcl::TComponent* Owner);
std::string LoadPrevCardName(vcl::TComponent* Owner);
void SavePrevCardName(const std::string& Name, vcl::TComponent* Owner);

class TSyomeiDlgf : public vcl::TForm {
 public:
  explicit TSyomeiDlgf(vcl::TComponent* Owner);
  ~TSyomeiDlgf() override;

  vcl::TPanel* QPanel_Top;
  vcl::TLabel* QLabel_SelectInfo;
  vcl::TPanel* QPanel_Base;
  vcl::TGroupBox* pGroup;
  vcl::TRadioButton* bICRadio;
  vcl::TComboBox* eCACombo;
  vcl::TRadioButton* bFileRadio;
  vcl::TEdit* eFileEdit;
  vcl::TSpeedButton* SpeedButton_FileDialog;
  vcl::TLabel* QLabel1;
  vcl::TLabel* QLabel2;
  vcl::TLabel* QLabel3;
  vcl::TLabel* QLabel4;
  vcl::TPanel* QPanel_Footer;
  vcl::TButton* bOK;
  vcl::TButton* bCancel;
  vcl::TOpenDialog* dOpenDialog;
  vcl::TActionList* ActionList1;
  vcl::TAction* ActionSelectFile;

  void FormCreate(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void bOKClick(vcl::TObject* Sender);
  void bCancelClick(vcl::TObject* Sender);
  void bICRadioClick(vcl::TObject* Sender);
  void eCAComboDropDown(vcl::TObject* Sender);
  void eFileEditArrowClick(vcl::TObject* Sender);
  void eFileEditEnter(vcl::TObject* Sender);
  void eFileEditExit(vcl::TObject* Sender);
  void bICRadioKeyDown(vcl::TObject* Sender, WORD& Key, vcl::TShiftState Shift);
  void bFileRadioKeyDown(vcl::TObject* Sender, WORD& Key, vcl::TShiftState Shift);
  void eCAComboKeyDown(vcl::TObject* Sender, WORD& Key, vcl::TShiftState Shift);
  void eFileEditKeyDown(vcl::TObject* Sender, WORD& Key, vcl::TShiftState Shift);
  void SpeedButton_FileDialogClick(vcl::TObject* Sender);

  void SetProviderList(const std::string& Text);
  void SetTaxKind(int Kind);
  void SetSignTypeCaptions(int SignType);
  bool IsICCardSelected();
  // The certificate file's path in UTF-8, as typed or chosen: the path field and the open
  // dialog keep paths in UTF-8, so a folder such as "証明書〜" reaches the signer unchanged.
  std::string GetCertFileName();
  std::string GetSelectedProviderName();

 protected:
  intptr_t ChildKey(vcl::TWinControl* Control, WORD Key, vcl::TShiftState Shift) override;

 private:
  void MoveOnKey(WORD& Key, vcl::TShiftState Shift);

  std::unique_ptr<std::vector<std::string>> FProviderList;  // "provider=display name"
  int FTaxKind = 0;
};

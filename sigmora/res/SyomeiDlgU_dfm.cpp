// Layout of the certificate selection dialog (form TSyomeiDlgf).
#include "SigmoraForms.h"

using namespace vcl;
using K = TControlLayout::Kind;
using A = TControl::TAlign;

const TFormLayout& SyomeiDlgfForm() {
  // The lambda builds the table once, on the first call, and it lasts for the program's life;
  // every caller shares this one layout.
  static const TFormLayout layout = [] {
    TFormLayout f{};
    f.class_name = "TSyomeiDlgf";
    f.caption = "署名";
    f.client_width = 473;
    f.client_height = 220;
    f.color = clBtnFace;
    f.font_name = "ＭＳ Ｐゴシック";
    f.font_height = -15;
    f.font_charset = 128;  // Shift-JIS
    f.text_height = 15;
    f.accept_button = "bOK";
    f.reject_button = "bCancel";
    TControlLayout c{};
    // The three bands stack as 21 at the top, 154 for the base and 45 for the footer, which
    // together make the client height of 220.
    c = {K::Panel, "QPanel_Top", nullptr, 0, 0, 473, 21};
    c.align = A::alTop, c.color = 0xF4F4F4, c.tab_order = 2;
    f.controls.push_back(c);
    c = {K::Label, "QLabel_SelectInfo", "QPanel_Top", 12, 5, 319, 21,
         "国税に使用する電子証明書を選択してください。"};
    c.font_color = clBlue;
    f.controls.push_back(c);
    c = {K::Panel, "QPanel_Base", nullptr, 0, 21, 473, 154};
    // Tab order puts the base panel first, then the footer, with the top panel last.
    c.align = A::alClient, c.color = 0xF4F4F4, c.tab_order = 0;
    f.controls.push_back(c);
    c = {K::GroupBox, "pGroup", "QPanel_Base", 4, 4, 461, 77, "メディア指定"};
    c.tab_order = 0;
    f.controls.push_back(c);
    c = {K::RadioButton, "bICRadio", "pGroup", 16, 20, 81, 21, "ＩＣカ－ド"};
    // The IC card choice starts checked and the file field starts disabled, so the dialog opens in
    // card mode.
    c.checked = true, c.tab_order = 0, c.tab_stop = true;
    f.controls.push_back(c);
    c = {K::ComboBox, "eCACombo", "pGroup", 100, 20, 321, 23};
    c.drop_down_list = true, c.item_height = 15, c.tab_order = 1, c.tab_stop = true;
    f.controls.push_back(c);
    c = {K::RadioButton, "bFileRadio", "pGroup", 16, 48, 81, 21, "ファイル"};
    // This radio button has no tab stop, so Tab passes over it.
    c.tab_order = 2;
    f.controls.push_back(c);
    c = {K::Edit, "eFileEdit", "pGroup", 100, 48, 305, 21};
    // The path field keeps its text in UTF-8, the form that GetCertFileName passes on.
    c.enabled = false, c.tab_order = 3, c.tab_stop = true, c.utf8 = true;
    f.controls.push_back(c);
    c = {K::SpeedButton, "SpeedButton_FileDialog", "pGroup", 406, 49, 18, 18};
    // The button acts through ActionSelectFile, which also answers F4.
    c.action = "ActionSelectFile";
    f.controls.push_back(c);
    c = {K::Label, "QLabel1", "QPanel_Base", 88, 87, 350, 21,
         "署名に使用する電子証明書がICカードの場合、"};
    f.controls.push_back(c);
    c = {K::Label, "QLabel2", "QPanel_Base", 88, 106, 337, 21,
         "ICカードをICカードリーダーライターにセットしてから"};
    c.font_color = clBlue;
    f.controls.push_back(c);
    c = {K::Label, "QLabel3", "QPanel_Base", 88, 125, 165, 21, "電子証明書の種類を選択"};
    c.font_color = clBlue;
    f.controls.push_back(c);
    // QLabel3 starts at 88 with width 165, so it ends at 253, where this label begins; the two
    // read as one line in two colors.
    c = {K::Label, "QLabel4", "QPanel_Base", 253, 125, 78, 21, "してください。"};
    f.controls.push_back(c);
    c = {K::Panel, "QPanel_Footer", nullptr, 0, 175, 473, 45};
    c.align = A::alBottom, c.color = clTeal, c.tab_order = 1;
    f.controls.push_back(c);
    c = {K::Button, "bOK", "QPanel_Footer", 224, 7, 120, 30, "&OK"};
    c.tab_order = 0, c.tab_stop = true;
    f.controls.push_back(c);
    // Width 120 at x 347 ends at 467, 6 short of the 473 edge.
    c = {K::Button, "bCancel", "QPanel_Footer", 347, 7, 120, 30, "キャンセル(&C)"};
    c.tab_order = 1, c.tab_stop = true;
    f.controls.push_back(c);
    f.actions.push_back({"ActionList1", "ActionSelectFile", "...", {VK_F4, 0}});
    // The filter lists description|pattern pairs separated by '|', here two of them; ofNoChangeDir
    // leaves the current folder unchanged after the dialog closes.
    f.dialogs.push_back({"dOpenDialog",
                         "Personal Information Exchange(*.p12)|*.p12|すべてのファイル (*.*)|*.*",
                         TOpenDialog::ofHideReadOnly | TOpenDialog::ofNoChangeDir |
                             TOpenDialog::ofEnableSizing,
                         true});
    return f;
  }();
  return layout;
}

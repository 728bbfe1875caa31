// Layout of the password dialog (form TPassDlgf).
#include "SigmoraForms.h"

using namespace vcl;
using K = TControlLayout::Kind;
using A = TControl::TAlign;

// The lambda builds the table once, on the first call, and it lasts for the program's life, so
// every caller gets a reference to the same layout.
const TFormLayout& PassDlgfForm() {
  static const TFormLayout layout = [] {
    TFormLayout f{};
    f.class_name = "TPassDlgf";
    f.caption = "署名";
    f.client_width = 447;
    f.client_height = 139;
    f.color = clBtnFace;
    f.font_name = "ＭＳ Ｐゴシック";
    f.font_height = -15;
    f.font_charset = 128;  // Shift-JIS
    f.text_height = 15;
    f.accept_button = "bOK";
    f.reject_button = "bCancel";
    TControlLayout c{};
    // The base panel fills what the footer leaves: 94 plus the footer's 45 gives the client height
    // of 139.
    c = {K::Panel, "QPanel_Base", nullptr, 0, 0, 447, 94};
    c.align = A::alClient, c.color = 0xF4F4F4, c.tab_order = 0;
    f.controls.push_back(c);
    c = {K::GroupBox, "pGroup", "QPanel_Base", 4, 4, 437, 77, "パスワードを入力してください"};
    c.tab_order = 0;
    f.controls.push_back(c);
    c = {K::Edit, "ePassWord", "pGroup", 12, 32, 413, 21};
    // The password is shown masked with '*', and the input method is switched off for this field.
    c.ime_off = true, c.password_char = '*', c.tab_order = 0, c.tab_stop = true;
    f.controls.push_back(c);
    c = {K::Panel, "QPanel_Footer", nullptr, 0, 94, 447, 45};
    c.align = A::alBottom, c.color = clTeal, c.tab_order = 1;
    f.controls.push_back(c);
    // Buttons of width 120 at x 197 and 320 end at 317 and 440, which leaves 7 to the form's right
    // edge at 447.
    c = {K::Button, "bOK", "QPanel_Footer", 197, 7, 120, 30, "&OK"};
    c.tab_order = 0, c.tab_stop = true;
    f.controls.push_back(c);
    c = {K::Button, "bCancel", "QPanel_Footer", 320, 7, 120, 30, "キャンセル(&C)"};
    c.tab_order = 1, c.tab_stop = true;
    f.controls.push_back(c);
    return f;
  }();
  return layout;
}

// A live control with its status window under a host window, built into the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dispthread.h"
#include "pelboprn.h"
#include "platform.h"
#include "testsupport.h"
#include "threadslot.h"
#include "waituntil.h"
#include "windows.h"
#include "winwindow.h"

namespace screentest {

using vstest::Sjis;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_env = std::make_unique<vstest::ScopedEnv>("VS_PLAT_ROOT", dir.path());
    host = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                           nullptr, nullptr, nullptr, nullptr);
    void* p = nullptr;
    ASSERT_EQ(Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p), S_OK);
    ctl = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
    ASSERT_EQ(ctl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, nullptr), S_OK);
    ASSERT_NE(ctl->m_hWnd, nullptr);
  }
  void TearDown() override {
    if (ctl) ctl->Release();  // final release stops the threads and destroys the window
    ctl = nullptr;
    DestroyWindow(host);
    // A test that sets up again gets its root anew, not the one that was there before it.
    root_env.reset();
  }
  HWND Item(int id) { return GetDlgItem(ctl->m_hWnd, id); }
  plat::WindowInfo Info(int id) {
    plat::WindowInfo info;
    plat::GetWindowTree(Item(id), &info);
    return info;
  }
  std::string Text(int id) {
    char buf[1100];
    GetWindowTextA(Item(id), buf, sizeof buf);
    return buf;
  }
  // The label drawn on a button's images ("" without images).
  std::string ButtonLabel(int id) {
    plat::WindowInfo info = Info(id);
    if (!info.hasImageList) return "";
    for (auto& s : info.imageStrip.shapes)
      if (s.kind == plat::BitmapShape::Text) return s.text;
    return "?";
  }
  bool WaitFor(const std::function<bool()>& done) { return vstest::WaitUntil(done); }
  // A button or field that shows and takes clicks.
  bool Shown(int id) {
    plat::WindowInfo info = Info(id);
    return info.visible && info.enabled;
  }
  // Clicks `id` until `done`: a click that comes before the front thread has reset the clicks
  // for its next screen goes with them.
  bool ClickUntil(int id, const std::function<bool()>& done) {
    return WaitFor([&] {
      if (done()) return true;
      plat::ClickButton(Item(id));
      return false;
    });
  }
  // A property put as the page makes it, and taken.
  void Put(HRESULT (Cpelboprn::*put)(BSTR), const std::u16string& text) {
    BSTR b = SysAllocString(text.c_str());
    EXPECT_EQ((ctl->*put)(b), S_OK);
    SysFreeString(b);
  }
  void Put(HRESULT (Cpelboprn::*put)(BSTR), const std::string& ascii) {
    Put(put, std::u16string(ascii.begin(), ascii.end()));
  }
  void Put(HRESULT (Cpelboprn::*put)(BSTR), const char* ascii) { Put(put, std::string(ascii)); }

  vstest::TempDir dir;
  std::unique_ptr<vstest::ScopedEnv> root_env;
  vstest::FastClock fast{vstest::kThreadClockFactor};
  HWND host = nullptr;
  Cpelboprn* ctl = nullptr;
};

}  // namespace screentest

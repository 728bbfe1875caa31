// The report engine registered in a root folder of the test's own and created by class
// identifier, as the print stage creates it.
#pragma once

#include <gtest/gtest.h>

#include "dispcall.h"
#include "reportengine.h"
#include "testsupport.h"

extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace vstest {

class EngineTest : public ::testing::Test {
 protected:
  // COM is initialized and the module registered before the engine is created by class identifier;
  // a failed assertion here ends the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(DllRegisterServer(), S_OK);
    engine_ = NewEngine();
    ASSERT_TRUE(engine_);
  }
  void TearDown() override {
    // The engine is released before CoUninitialize, so its Release never runs after COM has shut
    // down.
    engine_ = Disp();
    CoUninitialize();
  }

  static Disp NewEngine() {
    IDispatch* d = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CoReports, nullptr, CLSCTX_INPROC_SERVER, IID_ICoReports,
                                  reinterpret_cast<void**>(&d));
    EXPECT_EQ(hr, S_OK);
    return Disp(SUCCEEDED(hr) ? d : nullptr);
  }

  LONG OpenBase64(const std::string& text) {
    return engine_.Long(DISPID_RE_OPENBASE64DOCUMENT, {Var::Text(text)}, DISPATCH_METHOD);
  }
  LONG PrintOut(const std::string& printer, const std::string& title, LONG output = 2) {
    return engine_.Long(DISPID_RE_PRINTOUT,
                        {Var::Text(printer), Var::Text(title), Var::Long(output)},
                        DISPATCH_METHOD);
  }

  // Members are built in declaration order, so root_ exists before env_ reads its path; they are
  // destroyed in reverse order.
  TempDir root_;
  ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};
  Disp engine_;
};

}  // namespace vstest

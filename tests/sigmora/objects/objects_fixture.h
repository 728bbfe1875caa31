// Signing objects made through the library's class factory in a fresh layer root, with their
// own name prefix for the named semaphore.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "QrvWebSign.h"
#include "testsupport.h"

namespace sigtest {

class ObjectTest : public ::testing::Test {
 protected:
  vstest::TempDir root_;
  vstest::ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv prefix_{"VS_PLAT_NAME_PREFIX",
                            "sigtest" + std::to_string(getpid()) + "_" + std::to_string(++serial_)};
  static inline int serial_ = 0;

  static IQrvWebSign* NewSign() {
    IQrvWebSign* sign = nullptr;
    EXPECT_EQ(TQrvWebSign::Create(nullptr, IID_IQrvWebSign, reinterpret_cast<void**>(&sign)), S_OK);
    return sign;
  }
};

// A BSTR for the length of a statement.
class Bstr {
 public:
  explicit Bstr(const std::u16string& s) : b_(SysAllocStringLen(s.data(), UINT(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

inline std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : u""; }

// The description of the thread's error information.
inline std::u16string LastErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BSTR d = nullptr;
  info->GetDescription(&d);
  std::u16string s = Text(d);
  SysFreeString(d);
  info->Release();
  return s;
}

struct Result {
  LONG code;
  std::u16string text;
  LONG status;
};

inline Result Read(IQrvWebSignError* e) {
  Result r{};
  e->get_ErrorCode(&r.code);
  BSTR t = nullptr;
  e->get_ErrorText(&t);
  r.text = Text(t);
  SysFreeString(t);
  e->get_Status(&r.status);
  e->Release();
  return r;
}

}  // namespace sigtest

// Internal to the kernel facility: the code-page converters behind MultiByteToWideChar and
// WideCharToMultiByte, and the output counting they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

namespace plat {

// Writes converted units into the caller's buffer, or only counts them when there is none
// (a destination size of 0 asks for the size needed). A unit that does not fit stops the
// conversion: Windows then fails the call with ERROR_INSUFFICIENT_BUFFER.
template <class T>
class Output {
 public:
  Output(T* dst, size_t capacity) : dst_(dst), cap_(capacity), counting_(capacity == 0) {}

  // Puts `n` units at once, or none when they do not all fit (a character is never split).
  bool Put(const T* units, size_t n) {
    if (!counting_) {
      if (cap_ - used_ < n) {
        overflow_ = true;
        return false;
      }
      for (size_t i = 0; i < n; ++i) dst_[used_ + i] = units[i];
    }
    used_ += n;
    return true;
  }
  bool Put(T unit) { return Put(&unit, 1); }

  size_t used() const { return used_; }
  bool overflow() const { return overflow_; }

 private:
  T* dst_;
  size_t cap_;
  size_t used_ = 0;
  bool counting_;
  bool overflow_ = false;
};

// The result of a conversion loop: done, stopped by a full buffer, or stopped by an invalid
// sequence under MB_ERR_INVALID_CHARS.
enum class ConvResult { kDone, kOverflow, kInvalid };

// Code page 932 as Windows has it (built once, on first use).
struct Cp932Tables {
  static constexpr char16_t kNoChar = 0xFFFF;  // no character at this code
  static constexpr uint16_t kNoCode = 0xFFFF;  // no code for this character
  char16_t single[256];    // single bytes; kNoChar for lead bytes and undefined bytes
  char16_t dbcs[65536];    // lead << 8 | trail; kNoChar where undefined
  uint16_t encode[65536];  // a byte (< 0x100), a double-byte code, or kNoCode
};
const Cp932Tables& Cp932();

inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsCp932TrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

ConvResult Cp932ToWide(const unsigned char* src, size_t len, bool strict, Output<WCHAR>& out);
// `def` is the default character's bytes (one or two); `used_default` is set when it was used.
ConvResult WideToCp932(const WCHAR* src, size_t len, const char* def, size_t def_len,
                       bool* used_default, Output<char>& out);
ConvResult Utf8ToWide(const unsigned char* src, size_t len, bool strict, Output<WCHAR>& out);
ConvResult WideToUtf8(const WCHAR* src, size_t len, Output<char>& out);

}  // namespace plat

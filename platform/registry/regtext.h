// Text conversions of the registry: the store keeps UTF-8 names and UTF-16LE string data;
// the A functions speak the ANSI code page, the W functions UTF-16.
#pragma once

#include <string>

#include "wintypes.h"

namespace plat::reg {

std::string Utf16ToUtf8(const char16_t* s, size_t n);
std::u16string Utf8ToUtf16(const std::string& s);
std::string AnsiToUtf8(const char* s, size_t n);
std::string Utf8ToAnsi(const std::string& s);
inline std::string AnsiToUtf8(const char* s) { return s ? AnsiToUtf8(s, std::char_traits<char>::length(s)) : std::string(); }
inline std::string WideToUtf8(const char16_t* s) { return s ? Utf16ToUtf8(s, std::char_traits<char16_t>::length(s)) : std::string(); }
// A string value's bytes from ANSI bytes (as given, terminator included when given) and back.
std::string AnsiBytesToUtf16Bytes(const BYTE* data, size_t size);
std::string Utf16BytesToAnsiBytes(const std::string& data);

}  // namespace plat::reg

#include "printsupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "windows.h"

namespace printtest {

std::vector<Listed> Enumerate(DWORD flags, DWORD level) {
  std::vector<Listed> out;
  DWORD needed = 0, returned = 0;
  BOOL ok = EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &returned);
  if (needed == 0) {
    EXPECT_TRUE(ok) << "no printers is a success";
    EXPECT_EQ(returned, 0u);
    return out;
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // One byte short is still too small.
  std::vector<BYTE> buf(needed + 64, 0xCC);
  DWORD again = 0;
  EXPECT_FALSE(EnumPrintersA(flags, nullptr, level, buf.data(), needed - 1, &again, &returned));
  EXPECT_EQ(again, needed);

  EXPECT_TRUE(EnumPrintersA(flags, nullptr, level, buf.data(), needed, &again, &returned));
  EXPECT_EQ(again, needed);
  EXPECT_EQ(buf[needed], 0xCC) << "wrote past the size it asked for";
  auto inside = [&](const char* p) {
    if (!p) return true;
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    return b >= buf.data() && b + std::strlen(p) < buf.data() + needed;
  };
  for (DWORD i = 0; i < returned; ++i) {
    Listed l;
    if (level == 4) {
      const auto* r = reinterpret_cast<const PRINTER_INFO_4A*>(buf.data()) + i;
      EXPECT_TRUE(inside(r->pPrinterName) && inside(r->pServerName));
      l.name = r->pPrinterName;
      l.server = r->pServerName ? r->pServerName : "";
      l.attributes = r->Attributes;
    } else {
      const auto* r = reinterpret_cast<const PRINTER_INFO_5A*>(buf.data()) + i;
      EXPECT_TRUE(inside(r->pPrinterName) && inside(r->pPortName));
      l.name = r->pPrinterName;
      l.port = r->pPortName;
      l.attributes = r->Attributes;
    }
    out.push_back(l);
  }
  return out;
}

BinList Bins(const std::string& printer) {
  BinList out;
  int count = DeviceCapabilitiesA(printer.c_str(), "", DC_BINS, nullptr, nullptr);
  EXPECT_GE(count, 0) << printer;
  if (count <= 0) return out;
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINNAMES, nullptr, nullptr), count);
  std::vector<char> numbers(count * sizeof(WORD) + 1, '\x5A');
  std::vector<char> names(count * CCHBINNAME + 1, '\x5A');
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINS, numbers.data(), nullptr), count);
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINNAMES, names.data(), nullptr), count);
  EXPECT_EQ(numbers.back(), '\x5A');
  EXPECT_EQ(names.back(), '\x5A');
  for (int k = 0; k < count; ++k) {
    WORD n;
    std::memcpy(&n, numbers.data() + k * sizeof(WORD), sizeof n);
    out.numbers.push_back(n);
    out.fields.emplace_back(names.data() + k * CCHBINNAME, CCHBINNAME);
  }
  return out;
}

}  // namespace printtest

// Helpers the print facility's tests share: Shift-JIS texts, the printer list as
// EnumPrintersA gives it.
#pragma once

#include <string>
#include <vector>

#include "testsupport.h"
#include "winspool.h"

namespace printtest {

using vstest::Sjis;  // UTF-8 -> the ANSI code page (932), as the system's code holds names


struct Listed {
  std::string name;  // ANSI
  std::string server;
  std::string port;
  DWORD attributes = 0;
};

// EnumPrintersA(flags, NULL, level, ...) by the two-call protocol, checking the first call's
// answer and that every text lies inside the buffer. Fails the test on the way when it does not.
std::vector<Listed> Enumerate(DWORD flags, DWORD level);

// DC_BINS and DC_BINNAMES of a printer, after checking that the counts agree.
struct BinList {
  std::vector<WORD> numbers;
  std::vector<std::string> fields;  // each CCHBINNAME bytes, as filled
};
BinList Bins(const std::string& ansi_printer);

}  // namespace printtest

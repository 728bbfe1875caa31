// One line of the page script as words.
#pragma once

#include <string>
#include <vector>

namespace pagehost {

struct Arg {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; "double quoted" words may hold blanks, \" and \\.
// Returns false (with `error`) for an unterminated quote.
bool SplitLine(const std::string& line, std::vector<Arg>& words, std::string& error);

}  // namespace pagehost

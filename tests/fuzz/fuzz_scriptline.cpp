// Any line of a page script: split into words, written back with every word quoted, and split
// again, it gives the same words.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scriptline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<pagehost::Arg> words;
  std::string error;
  if (!pagehost::SplitLine(line, words, error)) {
    if (error.empty()) abort();
    return 0;
  }
  std::string again;
  for (const auto& w : words) {
    if (!w.quoted && w.text.empty()) abort();
    again += " \"";
    for (char c : w.text) {
      if (c == '"' || c == '\\') again += '\\';
      again += c;
    }
    again += '"';
  }
  std::vector<pagehost::Arg> back;
  if (!pagehost::SplitLine(again, back, error) || back.size() != words.size()) abort();
  for (size_t i = 0; i < words.size(); ++i) {
    if (back[i].text != words[i].text || !back[i].quoted) abort();
  }
  return 0;
}

// Reading the control's request bodies the way the service does: the form fields, and the
// param object text with its quote characters, backslash escapes and bare values.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace servicesim {

// Form fields in order; values percent-decoded ("+" as a blank), bytes as sent.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body);

struct ParamObject {
  bool ok = false;          // the text was an object that parsed to its end
  char quote = '\'';        // the quote character of its keys
  // Keys and values in order, escapes removed; a value that is an array or object is kept as its
  // raw text. `sjis`: bytes of double-byte Shift-JIS characters are never taken for a quote or
  // a backslash.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const;
};

ParamObject ParseParamObject(const std::string& text, bool sjis);

}  // namespace servicesim

// The key=value text of the embedded printer set, and file names made from printer names.
#include "embeddedformat.h"

#include <cstdint>
#include <cstdio>

namespace plat::print {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape is "\\", "\n", "\r", "\t" or "\x" and two hex digits, so "a\x41" gives "aA"; a lone
// backslash at the end of the value, or "\x4" alone, fails.
bool Unescape(const std::string& in, std::string* out, std::string* error) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    char e = i + 1 < in.size() ? in[i + 1] : '\0';
    if (e == '\\') {
      *out += '\\';
      i += 1;
    } else if (e == 'n' || e == 'r' || e == 't') {
      *out += e == 'n' ? '\n' : e == 'r' ? '\r' : '\t';
      i += 1;
    } else if (e == 'x' && i + 3 < in.size() && HexDigit(in[i + 2]) >= 0 &&
               HexDigit(in[i + 3]) >= 0) {
      *out += static_cast<char>(HexDigit(in[i + 2]) * 16 + HexDigit(in[i + 3]));
      i += 3;
    } else {
      *error = "a backslash must start \\\\, \\n, \\r, \\t or \\xHH";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string EscapeValue(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string FormatRecord(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  // Keys are written unescaped, so a key with "=" or a newline would not read back as the same
  // key.
  for (const auto& [key, value] : fields) out += key + "=" + EscapeValue(value) + "\n";
  return out;
}

bool ParseRecord(const std::string& text,
                 std::vector<std::pair<std::string, std::string>>* fields, std::string* error) {
  fields->clear();
  size_t pos = 0;
  for (int line_no = 1; pos < text.size(); ++line_no) {
    size_t nl = text.find('\n', pos);
    // Line numbers count blank and comment lines too, so an error names the line as an editor
    // shows it.
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    // A carriage return ending the line is dropped, so files saved with CRLF endings parse alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "line " + std::to_string(line_no) + ": not key=value";
      return false;
    }
    std::string value, why;
    if (!Unescape(line.substr(eq + 1), &value, &why)) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      return false;
    }
    // The key is everything before the first "=", so "a=b=c" gives key "a" and value "b=c";
    // repeated keys are kept, in order.
    fields->emplace_back(line.substr(0, eq), std::move(value));
  }
  return true;
}

std::string FileStem(const std::string& name) {
  constexpr size_t kMaxStem = 120;
  std::string stem;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      stem += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      stem += hex;
    }
  }
  // An empty name gives "%", which no non-empty name can give, since every escape has two hex
  // digits after it.
  if (stem.empty()) stem = "%";
  if (stem.size() > kMaxStem) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the whole name
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char tail[20];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
    // The cut keeps 103 characters, and the tilde and 16 hex digits bring the stem to exactly 120.
    stem = stem.substr(0, kMaxStem - 17) + tail;
  }
  return stem;
}

}  // namespace plat::print

/*
 * Decodes request bodies the way the service does. ParseForm splits an &-separated form into
 * percent-decoded pairs. ParseParamObject runs a small Parser over an object literal written with
 * either quote character. The Parser keeps one position into the text, and each reader moves it
 * forward. In Shift-JIS mode DoubleByte is tried before every character inside strings and nested
 * values, so a second byte equal to a quote or backslash is copied and not acted on. A parse that
 * stops early returns the pairs read so far with ok left false.
 */
#include "formparse.h"

#include <cctype>

namespace servicesim {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after the percent sign: "%41" gives 'A', while "%4" at the end or "%zz"
    // is kept as written.
    if (s[i] == '%' && i + 2 < s.size() + 0 && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

class Parser {
 public:
  Parser(const std::string& t, bool sjis) : t_(t), sjis_(sjis) {}

  ParamObject Run() {
    ParamObject obj;
    Skip();
    if (!Eat('{')) return obj;
    Skip();
    // The quote is read before the empty case, so "{}" keeps the default '\''.
    if (Peek() == '\'' || Peek() == '"') obj.quote = Peek();
    if (Eat('}')) return Finish(obj);
    for (;;) {
      Skip();
      std::string key, value;
      if (!String(&key)) return obj;
      Skip();
      if (!Eat(':')) return obj;
      Skip();
      if (!Value(&value)) return obj;
      obj.pairs.emplace_back(key, value);
      Skip();
      if (Eat(',')) continue;
      if (Eat('}')) return Finish(obj);
      return obj;
    }
  }

 private:
  ParamObject& Finish(ParamObject& obj) {
    Skip();
    // Only blanks may follow the closing brace: "{'a':'1'} x" keeps the pair but leaves ok false.
    obj.ok = pos_ == t_.size();
    return obj;
  }
  char Peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c || pos_ >= t_.size()) return false;
    ++pos_;
    return true;
  }
  void Skip() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\r' || t_[pos_] == '\n')) ++pos_;
  }
  // A double-byte character at pos_: copied whole.
  bool DoubleByte(std::string* out) {
    // A lead byte as the last byte of the text is not taken as a pair, so it is read as a single
    // character.
    if (!sjis_ || pos_ + 1 >= t_.size()) return false;
    unsigned char a = static_cast<unsigned char>(t_[pos_]);
    unsigned char b = static_cast<unsigned char>(t_[pos_ + 1]);
    if (!IsLead(a) || b < 0x40 || b > 0xFC) return false;
    if (out) out->append(t_, pos_, 2);
    pos_ += 2;
    return true;
  }
  bool String(std::string* out) {
    char q = Peek();
    if (q != '\'' && q != '"') return false;
    ++pos_;
    while (pos_ < t_.size()) {
      if (DoubleByte(out)) continue;
      char c = t_[pos_++];
      if (c == q) return true;
      if (c == '\\') {
        // A backslash as the very last byte leaves the string unterminated.
        if (pos_ >= t_.size()) return false;
        if (DoubleByte(out)) continue;
        *out += t_[pos_++];
        continue;
      }
      *out += c;
    }
    return false;
  }
  bool Value(std::string* out) {
    char c = Peek();
    if (c == '\'' || c == '"') return String(out);
    if (c == '[' || c == '{') return Nested(out);
    size_t start = pos_;
    while (pos_ < t_.size() && t_[pos_] != ',' && t_[pos_] != '}') ++pos_;
    *out = t_.substr(start, pos_ - start);
    while (!out->empty() && (out->back() == ' ' || out->back() == '\t')) out->pop_back();
    return !out->empty();
  }
  // An array or object value, kept as its raw text.
  bool Nested(std::string* out) {
    size_t start = pos_;
    int depth = 0;
    while (pos_ < t_.size()) {
      if (DoubleByte(nullptr)) continue;
      char c = t_[pos_];
      // A quoted string inside a nested value is skipped whole, so a '}' inside it never closes
      // the value.
      if (c == '\'' || c == '"') {
        std::string ignored;
        if (!String(&ignored)) return false;
        continue;
      }
      ++pos_;
      // Brackets and braces share one depth count, so the value ends when the count first returns
      // to zero.
      if (c == '[' || c == '{') ++depth;
      if (c == ']' || c == '}') {
        if (--depth == 0) {
          *out = t_.substr(start, pos_ - start);
          return true;
        }
      }
    }
    return false;
  }

  const std::string& t_;
  bool sjis_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // The test is <= so the item after the last '&' is read; empty items, as from "a=1&&b=2", are
  // skipped.
  while (start <= body.size()) {
    size_t amp = body.find('&', start);
    if (amp == std::string::npos) amp = body.size();
    std::string item = body.substr(start, amp - start);
    if (!item.empty()) {
      size_t eq = item.find('=');
      // A key without '=' is kept with an empty value.
      if (eq == std::string::npos)
        fields.emplace_back(PercentDecode(item), "");
      else
        fields.emplace_back(PercentDecode(item.substr(0, eq)), PercentDecode(item.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return fields;
}

std::string ParamObject::Get(const std::string& key) const {
  // The first pair with this key wins; "" is returned both for an absent key and for an empty
  // value, and Has tells the two apart.
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return "";
}

bool ParamObject::Has(const std::string& key) const {
  for (const auto& [k, v] : pairs)
    if (k == key) return true;
  return false;
}

ParamObject ParseParamObject(const std::string& text, bool sjis) { return Parser(text, sjis).Run(); }

}  // namespace servicesim

// Scanning one token of a text up to a delimiter, outside a quote character.
#include "gettoken.h"

#include <string.h>

#include "sjiswalk.h"

namespace {

int ScanToken(const char* source, char* token, const char* delimiters, const char** rest,
              char quote, bool sjis, bool escapes) {
  const unsigned char q = (unsigned char)quote;
  size_t len = 0;
  bool inQuote = false;
  bool escape = false;
  int type = 0;
  const char* p = source;
  token[0] = 0;
  while (*p) {
    const unsigned char c = (unsigned char)*p;
    type = SjisNextCharType(type, c);
    const bool single = !sjis || type == 0;
    if (escape) {
      // The escaped byte is taken as it is: it neither quotes nor delimits.
      token[len++] = (char)c;
      escape = false;
      p++;
      continue;
    }
    if (escapes && single && c == '\\') {
      escape = true;
      p++;
      continue;
    }
    if (q != 0 && c == q) {
      token[len++] = (char)c;
      p++;
      if (!inQuote) {
        inQuote = true;
        continue;
      }
      // A closing quote ends the token; the byte behind it is reported but left for the next
      // scan, so a delimiter there gives an empty token next time.
      token[len] = 0;
      *rest = p;
      return (unsigned char)*p;
    }
    if (!inQuote && single && strchr(delimiters, c) != nullptr) {
      token[len] = 0;
      *rest = p + 1;
      return c;
    }
    token[len++] = (char)c;
    p++;
  }
  token[len] = 0;
  *rest = p;
  return 0;
}

}  // namespace

int GetToken(const char* source, char* token, const char* delimiters, const char** rest, char quote) {
  return ScanToken(source, token, delimiters, rest, quote, false, false);
}

int GetTokenSjis(const char* source, char* token, const char* delimiters, const char** rest,
                 char quote) {
  return ScanToken(source, token, delimiters, rest, quote, true, false);
}

int GetTokenSjisEsc(const char* source, char* token, const char* delimiters, const char** rest,
                    char quote) {
  return ScanToken(source, token, delimiters, rest, quote, true, true);
}

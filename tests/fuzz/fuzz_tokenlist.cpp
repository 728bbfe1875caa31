// Any byte string through the scanners and both token lists. The first two bytes pick the flags,
// the quote character, the delimiter set and the limits; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gettoken.h"
#include "tokenlist.h"
#include "trimtext.h"

namespace {

// Seven delimiter sets, chosen by the first byte modulo 7; the last set is empty, so the text then
// has no delimiters at all.
const char* const kDelimiters[] = {"[{}]:", " \t=,;", ":/", " ,", "\\,", "\"", ""};
// Eight flag sets, chosen by bits 3 to 5 of the first byte.
const int kFlags[] = {0x311, 0x11, 0, 0x100, 0x111, 0x1, 0x211, 0x310};
// Four quote characters, chosen by the top two bits of the first byte; one of them is the zero
// character.
const char kQuotes[] = {'"', 0, '\'', '\\'};

// Every token must fit in the text and within maxTokenLen when that is set, and the list must stay
// within maxCount when that is set. Counting past len + 1 nodes aborts, so a list whose links loop
// back fails instead of hanging.
void CheckNodes(const TokenList& list, size_t len) {
  size_t nodes = 0;
  for (TokenNode* n = list.first; n != nullptr; n = n->next) {
    if (n->token != nullptr && strlen(n->token) > len) abort();
    if (list.maxTokenLen != 0 && n->token != nullptr && strlen(n->token) > list.maxTokenLen) abort();
    if (++nodes > len + 1) abort();
  }
  if (list.maxCount != 0 && nodes > list.maxCount) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The second byte gives both limits, each 0 to 15: its low nibble is maxTokenLen and its high
  // nibble is maxCount. For example, 0x23 gives a count limit of 2 and a length limit of 3.
  const uint8_t pick = data[0], limits = data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const char* delimiters = kDelimiters[pick % 7];
  const int flags = kFlags[(pick >> 3) % 8];
  const char quote = kQuotes[(pick >> 6) % 4];
  // The functions read C strings, so only the text up to the first zero byte counts; "ab\0cd"
  // gives len 2.
  const size_t len = strlen(text.c_str());

  // Each scanner walked over the whole text: every token fits, every step makes progress.
  int (*const scanners[])(const char*, char*, const char*, const char**, char) = {GetToken, GetTokenSjis,
                                                                                  GetTokenSjisEsc};
  std::vector<char> token(len + 1);
  for (auto scan : scanners) {
    const char* rest = text.c_str();
    for (size_t steps = 0;; steps++) {
      // This bound stops the walk when a scanner keeps returning nonzero without reaching the end
      // of the text.
      if (steps > len + 1) abort();
      const char* before = rest;
      const int result = scan(rest, token.data(), delimiters, &rest, quote);
      if (strlen(token.data()) > len || rest < before || rest > text.c_str() + len) abort();
      if (result == 0 || *rest == 0) break;
    }
  }

  // The trims only run here; their output is never compared with anything.
  std::vector<char> trimmed(len + 1);
  TrimQuote(trimmed.data(), text.c_str());
  TrimBlank(trimmed.data(), text.c_str());

  TokenList SDS;
  TokenList_Init(&SDS);
  SDS.maxTokenLen = limits & 0x0F;
  SDS.maxCount = limits >> 4;
  TokenList_Split(&SDS, text.c_str(), delimiters, quote, flags);
  CheckNodes(SDS, len);
  TokenList_Free(&SDS);

  TokenList pooled;
  TokenList_Init(&pooled);
  // The pool has 4096 bytes. The second round splits into a pool that the first round has already
  // used and then reset.
  TokenListPool_Init(&pooled, 4096);
  for (int round = 0; round < 2; round++) {
    TokenListPool_Reset(&pooled);
    // maxCount is set after each Reset and before the split.
    pooled.maxCount = limits >> 4;
    TokenListPool_Split(&pooled, text.c_str(), delimiters, quote, flags);
    CheckNodes(pooled, len);
  }
  TokenListPool_Free(&pooled);
  return 0;
}

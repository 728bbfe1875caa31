// Token lists: a text split at delimiter bytes, one node per token with the delimiters around it.
#include "tokenlist.h"

#include <string.h>

#include "memtrack.h"
#include "tokensplit.h"
#include "trimtext.h"

namespace {

// The tokens of one text are appended at the list's tail. The result is always 0, even when the
// work buffers cannot be allocated and no node is made.
int Split(TokenList* list, const char* text, const char* delimiters, char quote, int flags,
          bool escapes) {
  const size_t len = strlen(text);
  char* raw = (char*)MemAlloc(len + 1, "TokenList_Split");
  char* stored = (char*)MemAlloc(len + 1, "TokenList_Split");
  if (raw == nullptr || stored == nullptr) {
    if (raw) MemFree(raw, "TokenList_Split");
    if (stored) MemFree(stored, "TokenList_Split");
    return 0;
  }
  const TokenScanner scan = TokenList_ChooseScanner(flags, escapes);
  // Trimming applies only when the second nibble is exactly 1, so a flag of 0x30 trims nothing.
  const bool trim = (flags & 0xF0) == 0x10;

  // The tail is found once; the walk from `first` that appending implies is done here, not per node.
  TokenNode* tail = list->first;
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;

  TokenNode* lastMade = nullptr;
  uint32_t made = 0;
  const char* rest = text;
  for (;;) {
    // The count limit holds per call: `made` starts at zero on each split, so a list filled by
    // earlier splits can grow past maxCount.
    if (list->maxCount != 0 && made >= list->maxCount) break;
    const int delimiter = scan(rest, raw, delimiters, &rest, quote);
    // The merge runs before the empty test below, so a blank token it absorbs makes no node.
    TokenList_BlankMerge(flags, delimiter, raw, lastMade);
    if (trim) {
      TrimQuote(stored, raw);
    } else {
      strcpy(stored, raw);
    }
    // Empty tokens make no node here, unlike in the pooled split.
    if (raw[0] != 0) {
      TokenNode* node = (TokenNode*)MemAlloc(sizeof(TokenNode), "TokenList_Split");
      // When a node cannot be allocated, the token is dropped and the scan goes on.
      if (node != nullptr) {
        memset(node, 0, sizeof(TokenNode));
        node->before = tail != nullptr ? tail->after : 0;
        if (tail != nullptr) {
          tail->next = node;
        } else {
          list->first = node;
        }
        tail = node;
        const size_t full = strlen(stored);
        size_t keep = full;
        if (list->maxTokenLen != 0 && list->maxTokenLen < keep) keep = list->maxTokenLen;
        node->token = (char*)MemAlloc(keep + 1, "TokenList_Split");
        if (node->token != nullptr) {
          memcpy(node->token, stored, keep);
          node->token[keep] = 0;
        }
        node->after = (unsigned char)delimiter;
        node->id = list->nextId++;
        // The sum uses the untruncated length plus 17 per node, added as unsigned so that it wraps
        // rather than overflowing.
        list->totalBytes = (int32_t)((uint32_t)list->totalBytes + (uint32_t)full + 17u);
        lastMade = node;
        made++;
      }
    }
    // A delimiter of 0 means the scan reached the end of the text.
    if (delimiter == 0) break;
  }
  MemFree(raw, "TokenList_Split");
  MemFree(stored, "TokenList_Split");
  return 0;
}

}  // namespace

int TokenList_Init(TokenList* list) {
  memset(list, 0, sizeof(TokenList));
  return 0;
}

int TokenList_Split(TokenList* list, const char* text, const char* delimiters, char quote, int flags) {
  return Split(list, text, delimiters, quote, flags, true);
}

int TokenList_SplitNoEsc(TokenList* list, const char* text, const char* delimiters, char quote,
                         int flags) {
  return Split(list, text, delimiters, quote, flags, false);
}

// Every node and its text are freed, but nextId, totalBytes and the limits are left as they are,
// so ids continue across a later split.
int TokenList_Free(TokenList* list) {
  TokenNode* node = list->first;
  while (node != nullptr) {
    TokenNode* next = node->next;
    if (node->token) MemFree(node->token, "TokenList_Free");
    MemFree(node, "TokenList_Free");
    node = next;
  }
  list->first = nullptr;
  return 0;
}

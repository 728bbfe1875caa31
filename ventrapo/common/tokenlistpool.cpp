// The pooled token list: nodes, texts and work buffers all come from the list's block pool, so a
// decoder can split piece after piece without a heap allocation per node.
#include <string.h>

#include "tokenlist.h"
#include "tokensplit.h"
#include "trimtext.h"

namespace {

// The pool hands out bytes where its position stands; every request of the split is rounded up
// to the alignment of a node, so that the nodes between texts of any length stay aligned.
int Rounded(size_t n) { return (int)((n + alignof(TokenNode) - 1) / alignof(TokenNode) * alignof(TokenNode)); }

}  // namespace

int TokenListPool_Init(TokenList* list, int blockSize) {
  memset(&list->pool, 0, sizeof(BlockPool));
  list->pool.blockSize = blockSize;
  return 0;
}

int TokenListPool_Reset(TokenList* list) {
  BlockPool pool = list->pool;
  memset(list, 0, sizeof(TokenList));
  list->pool = pool;
  PoolReset(&list->pool, 0, "TokenListPool_Reset");
  return 0;
}

int TokenListPool_Split(TokenList* list, const char* text, const char* delimiters, char quote,
                        int flags) {
  const size_t len = strlen(text);
  if (len >= 0x7FFFFF00) return 0;
  char* raw = (char*)PoolAlloc(&list->pool, Rounded(len + 1), "TokenListPool_Split");
  char* stored = raw ? (char*)PoolAlloc(&list->pool, Rounded(len + 1), "TokenListPool_Split") : nullptr;
  if (raw == nullptr || stored == nullptr) return 0;
  const TokenScanner scan = TokenList_ChooseScanner(flags, false);
  const bool trim = (flags & 0xF0) == 0x10;

  TokenNode* tail = list->first;
  while (tail != nullptr && tail->next != nullptr) tail = tail->next;

  TokenNode* lastMade = nullptr;
  uint32_t made = 0;
  const char* rest = text;
  for (;;) {
    if (list->maxCount != 0 && made >= list->maxCount) break;
    const int delimiter = scan(rest, raw, delimiters, &rest, quote);
    TokenList_BlankMerge(flags, delimiter, raw, lastMade);
    if (trim) {
      TrimQuote(stored, raw);
    } else {
      strcpy(stored, raw);
    }
    // Every token makes a node here, an empty one included.
    TokenNode* node = (TokenNode*)PoolAlloc(&list->pool, Rounded(sizeof(TokenNode)), "TokenListPool_Split");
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
      node->token = (char*)PoolAlloc(&list->pool, Rounded(keep + 1), "TokenListPool_Split");
      if (node->token != nullptr) {
        memcpy(node->token, stored, keep);
        node->token[keep] = 0;
      }
      node->after = (unsigned char)delimiter;
      node->id = list->nextId++;
      list->totalBytes = (int32_t)((uint32_t)list->totalBytes + (uint32_t)full + 17u);
      lastMade = node;
      made++;
    }
    if (delimiter == 0) break;
  }
  return 0;
}

int TokenListPool_Release(TokenList* list) { return 0; }

int TokenListPool_Free(TokenList* list) {
  PoolFree(&list->pool, "TokenListPool_Free");
  return 0;
}

// Token lists: a text split at delimiter bytes, one node per token with the delimiters around it.
#pragma once

#include <stdint.h>

#include "blockpool.h"

struct TokenNode {
  int32_t id;            // the list's nextId when the node was made
  TokenNode* next;
  unsigned char before;  // the delimiter that ended the previous node's token; 0 for the first
  unsigned char after;   // the byte that ended this token; 0 at the end of the text
  char* token;           // owned text; null when it could not be allocated (readers skip it)
};

struct TokenList {
  int32_t nextId;
  int32_t totalBytes;  // for every node made: its token's length before the length limit + 17
  TokenNode* first;
  uint32_t maxTokenLen;  // 0: no limit
  uint32_t maxCount;     // 0: no limit; else one split makes at most this many nodes
  BlockPool pool;        // pooled form only
};

// Split flags.
#define TOKENLIST_BLANKMERGE 0x001  // low nibble exactly 1
#define TOKENLIST_TRIMQUOTE 0x010   // second nibble exactly 1
#define TOKENLIST_SJIS 0x100
#define TOKENLIST_ESCAPE 0x200  // with TOKENLIST_SJIS only

int TokenList_Init(TokenList* list);
int TokenList_Split(TokenList* list, const char* text, const char* delimiters, char quote, int flags);
int TokenList_SplitNoEsc(TokenList* list, const char* text, const char* delimiters, char quote,
                         int flags);
int TokenList_Free(TokenList* list);

int TokenListPool_Init(TokenList* list, int blockSize);
int TokenListPool_Reset(TokenList* list);
int TokenListPool_Split(TokenList* list, const char* text, const char* delimiters, char quote,
                        int flags);
int TokenListPool_Release(TokenList* list);
int TokenListPool_Free(TokenList* list);

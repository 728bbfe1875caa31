// The pooled form of the JSON decoder: the pieces are split with a token list that takes all its
// memory from one block pool, reused from piece to piece.
#include <string.h>

#include "jsondecode.h"
#include "memtrack.h"
#include "sjiswalk.h"
#include "tokenlist.h"

namespace {

// Every token of a pooled split makes a node, also the empty one between a closing quote and
// the colon behind it ("a" : ...). Only a node with a non-empty text takes part in choosing the
// key and the value; counting the empty ones would make every key the empty text.
void DecodePooledPiece(TokenList* SDS, const char* piece, char* key, char* value, int objects,
                       DataList* list) {
  key[0] = 0;
  value[0] = 0;
  bool haveKey = false;
  bool haveValue = false;
  TokenListPool_Reset(SDS);
  TokenListPool_Split(SDS, piece, "[{}]:", '"', 0x111);
  for (TokenNode* node = SDS->first; node != nullptr; node = node->next) {
    if (node->token == nullptr || node->token[0] == 0) continue;
    if (node->after == ':') {
      strcpy(key, node->token);
      haveKey = true;
    }
    if (node->before == ':') {
      strcpy(value, node->token);
      haveValue = true;
    }
  }
  TokenListPool_Release(SDS);
  if (haveKey && haveValue) DataList_Add(list, 0, nullptr, 0, key, value, nullptr, nullptr, objects, 0, 0, 0);
}

}  // namespace

int JSonDecodePooled(const char* text, DataList* list, int* objectCount) {
  const size_t len = strlen(text);
  char* piece = (char*)MemAlloc(len + 1, "JSonDecodePooled");
  char* key = (char*)MemAlloc(len + 1, "JSonDecodePooled");
  char* value = (char*)MemAlloc(len + 1, "JSonDecodePooled");
  if (!piece || !key || !value) {
    if (piece) MemFree(piece, "JSonDecodePooled");
    if (key) MemFree(key, "JSonDecodePooled");
    if (value) MemFree(value, "JSonDecodePooled");
    return -1;
  }
  TokenList SDS;
  TokenList_Init(&SDS);
  TokenListPool_Init(&SDS, 1048576);

  bool inString = false;
  size_t pieceLen = 0;
  int objects = 0;
  // Classes are counted from the byte that ended the previous piece; walking forward gives the
  // same classes as asking GetSjisCharType from there for every byte, in one pass.
  int type = 0;
  for (size_t i = 0; i < len; i++) {
    const char c = text[i];
    type = SjisNextCharType(type, (unsigned char)c);
    if (c == '"') inString = !inString;
    const bool single = type == 0;
    if (!inString && single && (c == ',' || c == '}' || c == ']')) {
      piece[pieceLen] = 0;
      DecodePooledPiece(&SDS, piece, key, value, objects, list);
      pieceLen = 0;
      type = 0;
    } else {
      piece[pieceLen++] = c;
    }
    if (!inString && single && c == '}') objects++;
  }
  TokenListPool_Free(&SDS);
  MemFree(piece, "JSonDecodePooled");
  MemFree(key, "JSonDecodePooled");
  MemFree(value, "JSonDecodePooled");
  if (objectCount != nullptr) *objectCount = objects;
  return 0;
}

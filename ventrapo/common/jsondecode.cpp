// The flat JSON reply decoder.
#include "jsondecode.h"

#include <string.h>

#include "debuglog.h"
#include "memtrack.h"
#include "sjischar.h"
#include "tokenlist.h"
#include "windows.h"

namespace {

struct Work {
  char* piece;
  char* key;
  char* value;
  unsigned char* types;
};

// A piece is the text between two of ",", "}", "]" outside strings; its key is the token before
// a colon and its value the token after one.
void DecodePiece(const char* piece, char* key, char* value, int objects, DataList* list) {
  key[0] = 0;
  value[0] = 0;
  bool haveKey = false;
  bool haveValue = false;
  TokenList SDS;
  TokenList_Init(&SDS);
  TokenList_Split(&SDS, piece, "[{}]:", '"', 0x311);
  for (TokenNode* node = SDS.first; node != nullptr; node = node->next) {
    if (node->token == nullptr) continue;
    if (node->after == ':') {
      strcpy(key, node->token);
      haveKey = true;
    }
    if (node->before == ':') {
      strcpy(value, node->token);
      haveValue = true;
    }
  }
  TokenList_Free(&SDS);
  if (haveKey && haveValue) DataList_Add(list, 0, nullptr, 0, key, value, nullptr, nullptr, objects, 0, 0, 0);
}

void FreeWork(Work* w) {
  if (w->piece) MemFree(w->piece, "JSonDecode");
  if (w->key) MemFree(w->key, "JSonDecode");
  if (w->value) MemFree(w->value, "JSonDecode");
  if (w->types) MemFree(w->types, "JSonDecode");
}

}  // namespace

int JSonDecode(const char* text, DataList* list, int* objectCount) {
  const DWORD start = GetTickCount();
  const size_t len = strlen(text);
  Work w;
  w.piece = (char*)MemAlloc(len + 1, "JSonDecode");
  w.key = (char*)MemAlloc(len + 1, "JSonDecode");
  w.value = (char*)MemAlloc(len + 1, "JSonDecode");
  w.types = (unsigned char*)MemAlloc(len + 1, "JSonDecode");
  if (!w.piece || !w.key || !w.value || !w.types) {
    FreeWork(&w);
    return -1;
  }
  memset(w.piece, 0, len + 1);
  memset(w.types, 0, len + 1);
  GetSjisCharTypes(text, w.types);

  bool inString = false;
  int escape = 0;
  size_t pieceLen = 0;
  int objects = 0;
  for (size_t i = 0; i < len; i++) {
    const char c = text[i];
    const bool single = w.types[i] == 0;
    if (single) {
      if (escape == 0 && c == '\\') escape = 2;
      if (escape == 0 && c == '"') inString = !inString;
    }
    if (single && !inString && (c == ',' || c == '}' || c == ']')) {
      w.piece[pieceLen] = 0;
      DecodePiece(w.piece, w.key, w.value, objects, list);
      pieceLen = 0;
      w.piece[0] = 0;
    } else {
      w.piece[pieceLen++] = c;
    }
    if (single && !inString && c == '}') objects++;
    if (escape > 0) escape--;
  }
  // A piece still open at the end is not decoded.
  FreeWork(&w);
  if (objectCount != nullptr) *objectCount = objects;
  DebugLog("JSonDecode終了 [%dms] レベル=%d", (int)(GetTickCount() - start), objects);
  return 0;
}

int JSonDecodeList(const char* text, DataList* list) { return JSonDecode(text, list, nullptr); }

// The flat JSON reply decoder.
#include "jsondecode.h"

#include <string.h>

#include "debuglog.h"
#include "memtrack.h"
#include "sjiswalk.h"
#include "tokenlist.h"
#include "windows.h"

namespace {

struct Work {
  char* piece;
  char* key;
  char* value;
};

// The scanner's state between bytes: the class of the last byte (walked forward from the start
// of the text, which gives the classes GetSjisCharTypes gives), the in-string flag and the
// escape countdown. Step returns true when the byte ends a piece.
struct Scan {
  int type = 0;
  bool inString = false;
  int escape = 0;
  int objects = 0;

  bool Step(char c) {
    type = SjisNextCharType(type, (unsigned char)c);
    const bool single = type == 0;
    if (single) {
      if (escape == 0 && c == '\\') escape = 2;
      if (escape == 0 && c == '"') inString = !inString;
    }
    const bool ends = single && !inString && (c == ',' || c == '}' || c == ']');
    if (escape > 0) escape--;
    return ends;
  }
};

// A key that stands directly before an object: the flat pairs give its value no place, and the
// later key of the piece takes the piece's record. It is kept with an empty value and the kind
// JSONDECODE_KIND_OBJECT, so that a key that was sent is never taken for one that was not (an
// object as a job's print status must not read as "not printed yet"), nor for one sent with the
// empty text; a caller that wants only the plain pairs passes it over. `segment` is a work
// buffer of the piece's size. True when the piece ends with such an object's opening brace: the
// piece's own pair, if the split finds one (a blank before the brace gives it the empty value),
// is then that key once more.
bool DecodeKeysBeforeObjects(const char* piece, char* segment, int objects, DataList* list) {
  bool endsInObject = false;
  Scan scan;
  size_t from = 0;  // the start of the token at hand, behind the last delimiter
  for (size_t i = 0; piece[i] != 0; i++) {
    const char c = piece[i];
    scan.Step(c);
    if (scan.type != 0 || scan.inString || !strchr("[{}]:", c)) continue;
    if (c == ':') {
      size_t j = i + 1;
      while (piece[j] == ' ' || piece[j] == '\t' || piece[j] == '\r' || piece[j] == '\n') j++;
      endsInObject = false;
      if (piece[j] == '{' && i > from) {
        memcpy(segment, piece + from, i - from);
        segment[i - from] = 0;
        TokenList SDS;
        TokenList_Init(&SDS);
        TokenList_Split(&SDS, segment, "[{}]:", '"', 0x311);
        if (SDS.first != nullptr && SDS.first->token != nullptr)
          DataList_Add(list, JSONDECODE_KIND_OBJECT, nullptr, 0, SDS.first->token, "", nullptr, nullptr, objects,
                       0, 0, 0);
        TokenList_Free(&SDS);
        size_t k = j + 1;
        while (piece[k] == ' ' || piece[k] == '\t' || piece[k] == '\r' || piece[k] == '\n') k++;
        endsInObject = piece[k] == 0;
      }
    }
    from = i + 1;
  }
  return endsInObject;
}

// A piece is the text between two of ",", "}", "]" outside strings; its key is the token before
// a colon and its value the token after one.
void DecodePiece(const char* piece, char* key, char* value, int objects, DataList* list) {
  const bool endsInObject = DecodeKeysBeforeObjects(piece, value, objects, list);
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
  if (haveKey && haveValue && !endsInObject) DataList_Add(list, 0, nullptr, 0, key, value, nullptr, nullptr, objects, 0, 0, 0);
}

// The shape almost every piece of a reply has: opening braces or brackets, a quoted key, a colon
// and a quoted or bare value, with no blanks, escapes or bytes outside printable ASCII, and no
// delimiter or quote inside the texts. For it the split gives exactly the key and the value as
// they stand between the quotes, so they are taken directly; every other piece is split.
bool PlainText(char c) { return c >= 0x21 && c <= 0x7E && c != '"' && c != '\\' && !strchr("[{}]:", c); }
bool PlainQuoted(char c) { return c == ' ' || PlainText(c); }

bool DecodePlainPiece(const char* piece, size_t len, char* key, char* value, int objects,
                      DataList* list) {
  size_t i = 0;
  while (i < len && (piece[i] == '{' || piece[i] == '[')) i++;
  if (i == len || piece[i] != '"') return false;
  const size_t k0 = ++i;
  while (i < len && PlainQuoted(piece[i])) i++;
  const size_t k1 = i;
  if (k1 == k0 || i + 1 >= len || piece[i] != '"' || piece[i + 1] != ':') return false;
  if (piece[k0] == ' ' || piece[k1 - 1] == ' ') return false;
  i += 2;
  size_t v0, v1;
  if (i < len && piece[i] == '"') {
    v0 = ++i;
    while (i < len && PlainQuoted(piece[i])) i++;
    v1 = i;
    if (i + 1 != len || piece[i] != '"') return false;
    if (v1 > v0 && (piece[v0] == ' ' || piece[v1 - 1] == ' ')) return false;
  } else {
    v0 = i;
    while (i < len && PlainText(piece[i])) i++;
    v1 = i;
    if (i != len || v1 == v0) return false;
  }
  memcpy(key, piece + k0, k1 - k0);
  key[k1 - k0] = 0;
  memcpy(value, piece + v0, v1 - v0);
  value[v1 - v0] = 0;
  DataList_Add(list, 0, nullptr, 0, key, value, nullptr, nullptr, objects, 0, 0, 0);
  return true;
}

void FreeWork(Work* w) {
  if (w->piece) MemFree(w->piece, "JSonDecode");
  if (w->key) MemFree(w->key, "JSonDecode");
  if (w->value) MemFree(w->value, "JSonDecode");
}

}  // namespace

int JSonDecode(const char* text, DataList* list, int* objectCount) {
  const DWORD start = GetTickCount();
  const size_t len = strlen(text);
  // A piece is a run of the text between two piece ends, and a key or a value a part of one: the
  // work buffers need only the room of the longest piece, found by a first pass of the scanner,
  // not that of the whole text.
  size_t longest = 0;
  {
    Scan scan;
    size_t from = 0;
    for (size_t i = 0; i < len; i++) {
      if (scan.Step(text[i])) {
        if (i - from > longest) longest = i - from;
        from = i + 1;
      }
    }
  }
  Work w;
  w.piece = (char*)MemAlloc(longest + 1, "JSonDecode");
  w.key = (char*)MemAlloc(longest + 1, "JSonDecode");
  w.value = (char*)MemAlloc(longest + 1, "JSonDecode");
  if (!w.piece || !w.key || !w.value) {
    FreeWork(&w);
    return -1;
  }

  Scan scan;
  size_t from = 0;
  for (size_t i = 0; i < len; i++) {
    const char c = text[i];
    if (scan.Step(c)) {
      if (!DecodePlainPiece(text + from, i - from, w.key, w.value, scan.objects, list)) {
        memcpy(w.piece, text + from, i - from);
        w.piece[i - from] = 0;
        DecodePiece(w.piece, w.key, w.value, scan.objects, list);
      }
      from = i + 1;
      if (c == '}') scan.objects++;
    }
  }
  // A piece still open at the end is not decoded.
  FreeWork(&w);
  const int objects = scan.objects;
  if (objectCount != nullptr) *objectCount = objects;
  DebugLog("JSonDecode終了 [%dms] レベル=%d", (int)(GetTickCount() - start), objects);
  return 0;
}

int JSonDecodeList(const char* text, DataList* list) { return JSonDecode(text, list, nullptr); }

// Reading and writing parameter files.
//
// Values are written between double quotes without escaping, so a value that holds a quote or
// a line break could not be read back as it was written (and a line break would start a line
// of its own, a key the writer never meant): such values are refused before anything is written.
#include "paramfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "exstr.h"
#include "lineinput.h"
#include "memtrack.h"
#include "msgpump.h"
#include "tokenlist.h"
#include "windows.h"

namespace {

const DWORD kReadBuffer = 1024;
const int kWriteAttempts = 12;
const DWORD kWritePause = 500;

// 1-4 for "param1".."param4" after `prefix`, else 0.
int KeyNumber(const char* key, const char* prefix) {
  size_t n = strlen(prefix);
  if (strncasecmp(key, prefix, n) != 0) return 0;
  if (key[n] < '1' || key[n] > '4' || key[n + 1] != 0) return 0;
  return key[n] - '0';
}

struct Block {
  ExStr str[4];
  int num[4] = {0, 0, 0, 0};

  bool Reset() {
    for (int i = 0; i < 4; ++i) num[i] = 0;
    for (ExStr& s : str)
      if (s.Set("") == nullptr) return false;
    return true;
  }
};

// Applies one line; false when memory ran out.
bool TakeLine(const char* line, Block& block, DataList* list) {
  TokenList tokens;
  TokenList_Init(&tokens);
  tokens.maxCount = 32;
  tokens.maxTokenLen = 102400;
  TokenList_Split(&tokens, line, " \t=,;", '"', 0x11);
  bool ok = true;
  const char* key = nullptr;
  const char* value = nullptr;
  for (TokenNode* n = tokens.first; n != nullptr; n = n->next) {
    if (n->token == nullptr) {
      ok = false;  // a token that could not be kept: the line is not what was read
      break;
    }
    if (key == nullptr) {
      key = n->token;
    } else {
      value = n->token;
      break;
    }
  }
  if (ok && key != nullptr) {
    if (strcasecmp(key, "DataStart") == 0) {
      ok = block.Reset();
    } else if (strcasecmp(key, "DataEnd") == 0) {
      ok = DataList_Add(list, 0, nullptr, 0, block.str[0].text, block.str[1].text, block.str[2].text,
                        block.str[3].text, block.num[0], block.num[1], block.num[2], block.num[3]) == 0;
    } else if (value != nullptr) {
      if (int i = KeyNumber(key, "param")) {
        ok = block.str[i - 1].Set(value) != nullptr;
      } else if (int j = KeyNumber(key, "iparam")) {
        block.num[j - 1] = atoi(value);
      }
    }
  }
  TokenList_Free(&tokens);
  return ok;
}

bool HasLineBreakOrQuote(const char* s) { return s != nullptr && strpbrk(s, "\"\r\n") != nullptr; }

}  // namespace

int ReadParamFile(const char* path, DataList* list) {
  if (path == nullptr || list == nullptr) return 1;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  char* buffer = static_cast<char*>(MemAlloc(kReadBuffer, "ReadParamFile"));
  int result = buffer == nullptr ? 2 : 0;
  {
    Block block;
    if (result == 0 && !block.Reset()) result = 2;
    char* line = nullptr;
    DWORD count = 0, pos = 0;
    for (int lines = 1; result == 0; ++lines) {
      int r = LineInputBuffered(h, &line, buffer, kReadBuffer, &count, &pos);
      if (r < 0 || !TakeLine(line, block, list)) {
        result = 2;
        break;
      }
      if (r == 0) break;  // the end of the file; a last line without a line feed was taken too
      // Every fourth line lets a window of this thread go on answering.
      if (lines % 4 == 0) {
        Sleep(10);
        PumpMessage();
      }
    }
    if (line) MemFree(line, "ReadParamFile");
  }
  if (buffer) MemFree(buffer, "ReadParamFile");
  CloseHandle(h);
  return result;
}

int WriteParamFile(const char* path, const char* param1, const char* param2, const char* param3,
                   const char* param4, int iparam1, int iparam2, int iparam3, int iparam4) {
  const char* params[4] = {param1 ? param1 : "", param2 ? param2 : "", param3 ? param3 : "",
                           param4 ? param4 : ""};
  for (const char* p : params)
    if (HasLineBreakOrQuote(p)) return 2;
  ExStr text;
  if (text.Format("Version=1.0.0\r\nDataStart\r\n"
                  "param1=\"%s\"\r\nparam2=\"%s\"\r\nparam3=\"%s\"\r\nparam4=\"%s\"\r\n"
                  "iparam1=%d\r\niparam2=%d\r\niparam3=%d\r\niparam4=%d\r\nDataEnd\r\n",
                  params[0], params[1], params[2], params[3], iparam1, iparam2, iparam3,
                  iparam4) == nullptr)
    return 3;
  for (int attempt = 1;; ++attempt) {
    if (WriteTextFileExclusive(path, text.text) == 0) return 0;
    if (attempt >= kWriteAttempts) return 1;
    Sleep(kWritePause);
  }
}

int WriteTextFileExclusive(const char* path, const char* text) {
  if (path == nullptr) return 1;
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  const char* p = text ? text : "";
  size_t left = strlen(p);
  int result = 0;
  while (left > 0) {
    DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
      result = 2;
      break;
    }
    p += written;
    left -= written;
  }
  CloseHandle(h);
  return result;
}

uint16_t XorSum16(const void* data, int length) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  uint16_t sum = 0;
  if (b == nullptr) return 0;
  for (int i = 0; i < length; i += 2) {
    int first = static_cast<signed char>(b[i]);
    int second = i + 1 < length ? b[i + 1] : 0;
    sum ^= static_cast<uint16_t>(first + 256 * second);
  }
  return sum;
}

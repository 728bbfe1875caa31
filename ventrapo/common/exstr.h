// ExStr: the module's growable, zero-terminated 8-bit string on the tracked heap.
#pragma once

#include <cstddef>

class ExStr {
 public:
  char* text;  // zero-terminated; null only after destruction
  int length;  // buffer size less one, as set by the last operation that sized it

  ExStr();
  ~ExStr();
  ExStr(const ExStr&) = delete;
  ExStr& operator=(const ExStr&) = delete;

  // Mode 0: buffer of n + 1 bytes; mode 1: current text's length plus n + 1 bytes.
  char* AllocMem(int mode, size_t n);
  char* Set(const char* source);
  char* Add(const char* source);
  char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  char* SetSub(const char* source, int offset, int n);
  char* Fill(int n, int ch);
  int GetToken(const char* source, const char* delimiters, const char** rest, int quote);

  static int StrLen(const char* s);
  static int GetLen(const char* s);
  static char* CatN(char* destination, const char* source, size_t n);
  static char* CopyN(char* destination, const char* source, size_t n);
};

char* StrCopyN(char* destination, const char* source, size_t n);
char* StrCatN(char* destination, const char* source, size_t n);
int StrCatLimit(char* destination, const char* source, size_t size);

void ExStrSelfTest(void);

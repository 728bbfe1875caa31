// The scrambler's table, alphabet and the two conversions.
#include "textscramble.h"

#include <cstdio>
#include <cstring>

#include "memtrack.h"

namespace {

// Every byte value exactly once. Changing it makes every text written before unreadable.
const unsigned char kTable[256] = {
    0x54, 0xF9, 0x2E, 0x88, 0x6D, 0x75, 0xFD, 0x5A, 0x52, 0x48, 0xD8, 0x37, 0xB0, 0xEF, 0x9D, 0x9F,
    0x0B, 0x02, 0x72, 0x18, 0xED, 0xA6, 0xB2, 0x19, 0x7D, 0x56, 0xC1, 0xCA, 0x41, 0xA5, 0x6A, 0xDA,
    0x5B, 0xC3, 0xE0, 0xF1, 0x70, 0x07, 0x92, 0x21, 0x7F, 0x3F, 0xB3, 0xB8, 0x86, 0x1F, 0x97, 0x00,
    0x73, 0x33, 0xCF, 0xC9, 0x15, 0x6F, 0xE5, 0x58, 0xFF, 0xE7, 0x93, 0xCC, 0xF6, 0x6E, 0x0A, 0x29,
    0x43, 0x98, 0xEE, 0x50, 0x3E, 0x45, 0x7A, 0xD4, 0x2A, 0x12, 0x83, 0xF2, 0x0C, 0x0E, 0x81, 0x65,
    0xB4, 0x34, 0x2F, 0xD6, 0x2D, 0x2B, 0x8D, 0x6B, 0xF7, 0xF3, 0xE3, 0xE6, 0xA2, 0xAB, 0xFC, 0xA1,
    0x3A, 0x7B, 0x8B, 0xAA, 0x7C, 0xDF, 0x49, 0x67, 0x8F, 0x1A, 0x1D, 0x24, 0xF4, 0x57, 0x1B, 0x9E,
    0x30, 0x96, 0xB9, 0xAD, 0xE9, 0x51, 0xC6, 0x4B, 0xE1, 0xF0, 0xDE, 0x55, 0x87, 0x06, 0xC8, 0x8A,
    0x08, 0x4A, 0xA7, 0x3B, 0xD1, 0xCD, 0x39, 0x1E, 0xBA, 0x7E, 0x76, 0x79, 0x42, 0x4E, 0xE8, 0x99,
    0x38, 0xDD, 0x46, 0xC4, 0xDC, 0x6C, 0xFB, 0x5E, 0xA8, 0x69, 0x23, 0xD5, 0x95, 0xC2, 0xF8, 0x36,
    0x63, 0x5C, 0x94, 0xBD, 0x62, 0x8C, 0x17, 0x14, 0x9B, 0xB6, 0x9A, 0xC7, 0x35, 0x91, 0x5D, 0xD3,
    0xBF, 0x2C, 0x10, 0x47, 0x9C, 0x32, 0xDB, 0xE4, 0xFE, 0x1C, 0x59, 0xFA, 0xC5, 0x66, 0xB7, 0x01,
    0xB5, 0x20, 0x05, 0xBB, 0xCB, 0x11, 0xBC, 0x25, 0xE2, 0xAF, 0x28, 0x90, 0xAE, 0x3C, 0xA0, 0xAC,
    0x3D, 0xD9, 0x22, 0x44, 0xC0, 0xF5, 0x31, 0x60, 0x4F, 0xD0, 0x78, 0x53, 0xCE, 0xEC, 0xB1, 0x16,
    0x71, 0x61, 0x0D, 0x27, 0xA3, 0x77, 0xEA, 0x0F, 0x85, 0x5F, 0x04, 0x89, 0xD7, 0x4D, 0xA9, 0x13,
    0x40, 0x74, 0x68, 0x8E, 0xBE, 0x4C, 0x82, 0xA4, 0x80, 0xD2, 0x03, 0x26, 0x64, 0x84, 0x09, 0xEB,};

// 16 distinct characters, one per nibble value.
const char kAlphabet[17] = "Nf3Lq8ZbXw5RkT2h";

// Only the checked decode compares these four header bytes; the plain decode steps over them
// without looking.
const char kTag[] = "0101";
// The header is the four tag bytes and eight decimal digits of the data length, so it adds 12 to
// every length: 3 data bytes make 15 scrambled bytes and 30 characters.
const int kHeader = 12;
const long kMaxLength = 99999999;  // what the header's 8 digits can say

// Both decodes come here. The text is read back in character pairs into bytes. The first 12 are
// unscrambled into the header, and its eight digits must equal the bytes left. Only then are the
// data bytes unscrambled into a new buffer. The outputs are cleared first, so every failure leaves
// a null data pointer and a zero length.
int Decode(const char* text, int textLength, char** data, int* length, bool checkTag) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (text == nullptr || textLength < 0 || data == nullptr || length == nullptr) return 2;
  const int half = textLength / 2;  // an odd last character is ignored
  // At least one byte is asked for, so an empty text still gets a buffer and then fails as too
  // short for its header.
  unsigned char* work = static_cast<unsigned char*>(MemAlloc(half > 0 ? half : 1, "CryDecodeData"));
  if (work == nullptr) return 3;
  for (int i = 0; i < half; ++i) {
    int lo = CryHexIndex(text[2 * i]);
    int hi = CryHexIndex(text[2 * i + 1]);
    if (lo == 16 || hi == 16) {
      MemFree(work, "CryDecodeData");
      return 4;
    }
    // The first character of each pair is the low nibble, as the encoder writes it.
    work[i] = static_cast<unsigned char>(lo | (hi << 4));
  }
  int result = 0;
  char header[kHeader + 1];
  long n = 0;
  if (half < kHeader) {
    result = 2;
  } else {
    for (int i = 0; i < kHeader; ++i) header[i] = static_cast<char>(CryTableIndex(work[i]));
    header[kHeader] = 0;
    if (checkTag && memcmp(header, kTag, 4) != 0) {
      result = 5;
    } else {
      for (int i = 4; i < kHeader && result == 0; ++i) {
        if (header[i] < '0' || header[i] > '9') result = 2;
        else n = n * 10 + (header[i] - '0');
      }
      // Example: 30 characters give half 15, and the digits 00000003 give n 3, which equals 15
      // less 12, so the text is accepted.
      if (result == 0 && n != half - kHeader) result = 2;
    }
  }
  if (result == 0) {
    char* out = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1, "CryDecodeData"));
    if (out == nullptr) {
      result = 1;
    } else {
      for (long i = 0; i < n; ++i) out[i] = static_cast<char>(CryTableIndex(work[kHeader + i]));
      out[n] = 0;
      *data = out;
      *length = static_cast<int>(n);
    }
  }
  MemFree(work, "CryDecodeData");
  return result;
}

}  // namespace

// This is a linear search over the 256 entries, and it undoes the encoder's lookup of
// kTable[byte].
int CryTableIndex(unsigned char b) {
  for (int i = 0; i < 256; ++i)
    if (kTable[i] == b) return i;
  return 0;
}

int CryHexIndex(char c) {
  for (int i = 0; i < 16; ++i)
    if (kAlphabet[i] == c) return i;
  return 16;
}

// The header and the data go into one work buffer, and each byte's table value is then written as
// two alphabet characters. The outputs are cleared before any check, so a failure leaves a null
// text and a zero length.
int CryEncodeData(const void* data, int length, char** text, int* textLength) {
  if (text) *text = nullptr;
  if (textLength) *textLength = 0;
  if (length < 0 || length > kMaxLength || (length > 0 && data == nullptr) || text == nullptr ||
      textLength == nullptr)
    return 2;
  const int plain = length + kHeader;
  unsigned char* work = static_cast<unsigned char*>(MemAlloc(plain, "CryEncodeData"));
  if (work == nullptr) return 1;
  char header[kHeader + 1];
  // The digits are zero-padded to eight: a length of 3 gives 010100000003, exactly 12 characters,
  // and the 13-byte buffer keeps the terminator.
  snprintf(header, sizeof header, "%s%08ld", kTag, static_cast<long>(length));
  memcpy(work, header, kHeader);
  if (length > 0) memcpy(work + kHeader, data, static_cast<size_t>(length));
  // Each scrambled byte takes two characters and the terminator takes one more, so 15 bytes need
  // 31.
  char* out = static_cast<char*>(MemAlloc(2 * static_cast<size_t>(plain) + 1, "CryEncodeData"));
  if (out == nullptr) {
    MemFree(work, "CryEncodeData");
    return 3;
  }
  for (int i = 0; i < plain; ++i) {
    unsigned char s = kTable[work[i]];
    out[2 * i] = kAlphabet[s & 0x0F];
    out[2 * i + 1] = kAlphabet[s >> 4];
  }
  out[2 * plain] = 0;
  MemFree(work, "CryEncodeData");
  *text = out;
  *textLength = 2 * plain;
  return 0;
}

int CryDecodeData(const char* text, int textLength, char** data, int* length) {
  return Decode(text, textLength, data, length, false);
}

int CryDecodeDataChecked(const char* text, int textLength, char** data, int* length) {
  return Decode(text, textLength, data, length, true);
}

int CryCheckData(const char* text, int textLength) {
  char* data = nullptr;
  int length = 0;
  int r = CryDecodeDataChecked(text, textLength, &data, &length);
  // The data decoded only to test the text is freed at once; on failure it is already null.
  if (data) MemFree(data, "CryCheckData");
  return r;
}

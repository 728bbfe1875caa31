// Base64 encoder and decoder, standard and '-' variant.
//
// Print documents of several megabytes are encoded straight into the print-data store, so the
// encoder is the hot path: whole 12-byte blocks go through SSSE3 or AVX2 shuffles when the
// processor has them, the rest through a table of character pairs. Every path gives the same
// text. The decoder takes whole groups through tables of pre-shifted values and leaves the group
// with "=" and a short last one to the exact walk.
#include "base64.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace {

const char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kMod[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

// Two output characters for every 12-bit value, one table per alphabet.
struct PairTable {
  uint16_t pair[4096];
  explicit PairTable(const char* alphabet) {
    for (int v = 0; v < 4096; ++v) {
      unsigned char hi = static_cast<unsigned char>(alphabet[v >> 6]);
      unsigned char lo = static_cast<unsigned char>(alphabet[v & 63]);
      pair[v] = static_cast<uint16_t>(hi | (lo << 8));  // stored in output order
    }
  }
};

const PairTable& Pairs(bool mod) {
  static const PairTable std_table(kStd);
  static const PairTable mod_table(kMod);
  return mod ? mod_table : std_table;
}

// Encodes whole groups of three bytes with the pair table; returns the bytes consumed.
size_t EncodeScalar(const unsigned char* in, size_t n, char* out, const PairTable& t) {
  size_t i = 0;
  for (; i + 3 <= n; i += 3, out += 4) {
    uint32_t w = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    uint16_t a = t.pair[w >> 12];
    uint16_t b = t.pair[w & 0xFFF];
    memcpy(out, &a, 2);
    memcpy(out + 2, &b, 2);
  }
  return i;
}

// The SIMD paths turn 12 input bytes into 16 six-bit indices per 128-bit lane, then the
// indices into characters by adding a per-range offset. Offsets by range (after the range
// reduction below): 0 for 26..51, 1..10 for 52..61, 11 for 62, 12 for 63, 13 for 0..25.
#define VS_B64_LUT(c63)                                                                   \
  'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, \
      '0' - 52, '0' - 52, '+' - 62, (c63) - 63, 'A', 0, 0

__attribute__((target("ssse3"))) inline __m128i Indices128(__m128i in) {
  // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group of three.
  in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
  const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
  const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
  const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
  return _mm_or_si128(t1, t3);
}

__attribute__((target("ssse3"))) inline __m128i Chars128(__m128i idx, __m128i lut) {
  __m128i r = _mm_subs_epu8(idx, _mm_set1_epi8(51));
  const __m128i less = _mm_cmpgt_epi8(_mm_set1_epi8(26), idx);
  r = _mm_or_si128(r, _mm_and_si128(less, _mm_set1_epi8(13)));
  r = _mm_shuffle_epi8(lut, r);
  return _mm_add_epi8(r, idx);
}

__attribute__((target("ssse3"))) size_t EncodeSsse3(const unsigned char* in, size_t n, char* out,
                                                     bool mod) {
  const __m128i lut = mod ? _mm_setr_epi8(VS_B64_LUT('-')) : _mm_setr_epi8(VS_B64_LUT('/'));
  size_t i = 0;
  // A load takes 16 bytes and uses 12: stop while 16 remain, never reading past the data.
  for (; i + 16 <= n; i += 12, out += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Chars128(Indices128(v), lut));
  }
  return i;
}

__attribute__((target("avx2"))) size_t EncodeAvx2(const unsigned char* in, size_t n, char* out,
                                                   bool mod) {
  const __m256i lut = mod ? _mm256_setr_epi8(VS_B64_LUT('-'), VS_B64_LUT('-'))
                          : _mm256_setr_epi8(VS_B64_LUT('/'), VS_B64_LUT('/'));
  const __m256i shuf = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1,  //
                                       10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  size_t i = 0;
  // Two groups of 12 bytes per step; the upper load ends 4 bytes past its group.
  for (; i + 28 <= n; i += 24, out += 32) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    v = _mm256_shuffle_epi8(v, shuf);
    const __m256i t0 = _mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00));
    const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
    const __m256i t2 = _mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0));
    const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
    const __m256i idx = _mm256_or_si256(t1, t3);
    __m256i r = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
    const __m256i less = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), idx);
    r = _mm256_or_si256(r, _mm256_and_si256(less, _mm256_set1_epi8(13)));
    r = _mm256_shuffle_epi8(lut, r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi8(r, idx));
  }
  return i;
}

enum class Simd { kNone, kSsse3, kAvx2 };

Simd DetectSimd() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Simd::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return Simd::kSsse3;
  return Simd::kNone;
}

const Simd g_simd = DetectSimd();

// `size` is the caller's buffer: Base64BufferSize for the cleared form, Base64TextSize for the
// text and its terminator only.
void Encode(const void* data, size_t length, char* text, size_t size, bool mod) {
  if (text == nullptr) return;
  if (size == 0) return;  // a buffer of that size cannot exist: refuse rather than wrap
  const char* alphabet = mod ? kMod : kStd;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  char* out = text;
  size_t done = 0;
  if (length > 0) {
    if (g_simd == Simd::kAvx2) {
      done = EncodeAvx2(in, length, out, mod);
    } else if (g_simd == Simd::kSsse3) {
      done = EncodeSsse3(in, length, out, mod);
    }
    out += done / 3 * 4;
    size_t more = EncodeScalar(in + done, length - done, out, Pairs(mod));
    done += more;
    out += more / 3 * 4;
  }
  size_t rest = length - done;
  if (rest == 1) {
    out[0] = alphabet[in[done] >> 2];
    out[1] = alphabet[(in[done] & 0x03) << 4];
    out[2] = '=';
    out[3] = '=';
    out += 4;
  } else if (rest == 2) {
    out[0] = alphabet[in[done] >> 2];
    out[1] = alphabet[((in[done] & 0x03) << 4) | (in[done + 1] >> 4)];
    out[2] = alphabet[(in[done + 1] & 0x0F) << 2];
    out[3] = '=';
    out += 4;
  }
  // The caller's buffer ends up cleared behind the text, exactly as if it had been cleared
  // first; a buffer of Base64TextSize gets its terminator only.
  memset(out, 0, size - static_cast<size_t>(out - text));
}

int DecodeChar(int ch, int* pad, bool mod) {
  int p = 0;
  int v = 0;
  if (ch >= 'A' && ch <= 'Z') {
    v = ch - 'A';
  } else if (ch >= 'a' && ch <= 'z') {
    v = ch - 'a' + 26;
  } else if (ch >= '0' && ch <= '9') {
    v = ch - '0' + 52;
  } else if (ch == '+') {
    v = 62;
  } else if (ch == (mod ? '-' : '/')) {
    v = 63;
  } else if (ch == '=') {
    p = 1;
  }
  if (pad) *pad = p;
  return v;
}

// Four tables per alphabet that give each character's value already in its place of the 24-bit
// group; foreign bytes give 0 as in DecodeChar, while "=" and the terminator give kStop, which
// sends the group to the exact walk below.
const uint32_t kStop = 1u << 24;

struct DecodeTables {
  uint32_t d[4][256];
  explicit DecodeTables(bool mod) {
    for (int c = 0; c < 256; ++c) {
      int pad = 0;
      const uint32_t v = static_cast<uint32_t>(DecodeChar(c, &pad, mod));
      const bool stop = pad || c == 0;
      for (int k = 0; k < 4; ++k) d[k][c] = stop ? kStop : v << (18 - 6 * k);
    }
  }
};

const DecodeTables& Tables(bool mod) {
  static const DecodeTables std_tables(false);
  static const DecodeTables mod_tables(true);
  return mod ? mod_tables : std_tables;
}

void Decode(const char* text, void* data, size_t* length, bool mod) {
  if (length) *length = 0;
  if (text == nullptr) return;
  unsigned char* out = static_cast<unsigned char*>(data);
  size_t total = 0;
  size_t i = 0;
  // Whole groups of four characters without "=" go through the tables; the first group that
  // holds "=" and a short last group take the exact walk.
  const size_t len = strlen(text);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const DecodeTables& t = Tables(mod);
  // While another group follows, a group may store four bytes: the fourth is the next group's
  // first, written again by it, and inside the room of three bytes per started group.
  for (; i + 8 <= len; i += 4, out += 3) {
    const uint32_t w = t.d[0][in[i]] | t.d[1][in[i + 1]] | t.d[2][in[i + 2]] | t.d[3][in[i + 3]];
    if (w & kStop) break;
    const uint32_t be = __builtin_bswap32(w << 8);
    memcpy(out, &be, 4);
  }
  for (; i + 4 <= len; i += 4, out += 3) {
    const uint32_t w = t.d[0][in[i]] | t.d[1][in[i + 1]] | t.d[2][in[i + 2]] | t.d[3][in[i + 3]];
    if (w & kStop) break;
    out[0] = static_cast<unsigned char>(w >> 16);
    out[1] = static_cast<unsigned char>(w >> 8);
    out[2] = static_cast<unsigned char>(w);
  }
  total = i / 4 * 3;
  // The text is walked only up to its terminator: the places of a group that the text does
  // not reach count as 0.
  bool at_end = (text[i] == 0);
  while (!at_end) {
    int v[4] = {0, 0, 0, 0};
    int pad_at = 0;  // 1-based place of the first '=', 0 for none
    for (int k = 0; k < 4; ++k) {
      if (at_end) break;
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == 0) {
        at_end = true;
        break;
      }
      ++i;
      int pad = 0;
      int value = DecodeChar(c, &pad, mod);
      if (pad) {
        pad_at = k + 1;
        break;
      }
      v[k] = value;
    }
    out[0] = static_cast<unsigned char>(v[0] * 4 + v[1] / 16);
    out[1] = static_cast<unsigned char>(v[1] * 16 + v[2] / 4);
    out[2] = static_cast<unsigned char>(v[2] * 64 + v[3]);
    out += 3;
    if (pad_at) {
      total += pad_at == 3 ? 1 : pad_at == 4 ? 2 : 0;
      break;
    }
    total += 3;
    if (!at_end && text[i] == 0) at_end = true;
  }
  if (length) *length = total;
}

}  // namespace

size_t Base64BufferSize(size_t length) {
  if (length > (SIZE_MAX - 17) / 2) return 0;
  return length * 2 + 17;
}

char Base64EncodeChar(int value) { return value >= 0 && value < 64 ? kStd[value] : '='; }
char Base64EncodeCharMod(int value) { return value >= 0 && value < 64 ? kMod[value] : '='; }

size_t Base64TextSize(size_t length) {
  if (length / 3 >= (SIZE_MAX - 5) / 4) return 0;
  return (length + 2) / 3 * 4 + 1;
}

void Base64Encode(const void* data, size_t length, char* text) {
  Encode(data, length, text, Base64BufferSize(length), false);
}
void Base64EncodeMod(const void* data, size_t length, char* text) {
  Encode(data, length, text, Base64BufferSize(length), true);
}
void Base64EncodeText(const void* data, size_t length, char* text) {
  Encode(data, length, text, Base64TextSize(length), false);
}

int Base64DecodeChar(int ch, int* pad) { return DecodeChar(ch, pad, false); }
int Base64DecodeCharMod(int ch, int* pad) { return DecodeChar(ch, pad, true); }

void Base64Decode(const char* text, void* data, size_t* length) { Decode(text, data, length, false); }
void Base64DecodeMod(const char* text, void* data, size_t* length) { Decode(text, data, length, true); }

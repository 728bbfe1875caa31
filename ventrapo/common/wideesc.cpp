// Escaping and unescaping of wide text through the ANSI code page.
#include "wideesc.h"

#include <cstring>

#include "base64.h"
#include "memtrack.h"

namespace {

const char kWorkLabel[] = "WideToAnsiEsc";
const char kWorkLabel2[] = "AnsiEscToWide";

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Makes sure the caller's work buffer holds `need` elements of `elem` bytes.
template <typename T>
bool EnsureWork(T** work, size_t* capacity, size_t need, const char* label) {
  if (*work != nullptr && *capacity >= need) return true;
  if (need > SIZE_MAX / sizeof(T)) return false;
  MemFree(*work, label);
  *work = nullptr;
  *capacity = 0;
  T* p = static_cast<T*>(MemAlloc(need * sizeof(T), label));
  if (p == nullptr) return false;
  *work = p;
  *capacity = need;
  return true;
}

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

int WideToAnsiEsc(const WCHAR* text, char* out, WCHAR** work, size_t* workLen) {
  if (out == nullptr || work == nullptr || workLen == nullptr) return -1;
  out[0] = 0;
  if (text == nullptr) return 0;
  size_t len = WideLen(text);
  if (!EnsureWork(work, workLen, len + 1, kWorkLabel)) return -1;
  WCHAR* run = *work;  // the pending run of characters the code page cannot hold
  size_t run_len = 0;
  char* o = out;
  auto flush = [&]() {
    if (run_len == 0) return;
    *o++ = static_cast<char>(0xFD);
    // The units as little-endian bytes, encoded in place behind the marker.
    size_t nbytes = run_len * 2;
    unsigned char* le = reinterpret_cast<unsigned char*>(run);
    for (size_t i = 0; i < run_len; ++i) {
      WCHAR u = run[i];
      le[2 * i] = static_cast<unsigned char>(u & 0xFF);
      le[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    Base64EncodeMod(le, nbytes, o);
    o += strlen(o);
    *o++ = static_cast<char>(0xFE);
    *o = 0;
    run_len = 0;
  };
  size_t i = 0;
  while (i < len) {
    // A high surrogate goes with the unit after it, unless the text ends there.
    size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < len) ? 2 : 1;
    char ansi[16];
    int n = WideCharToMultiByte(CP_ACP, 0, text + i, static_cast<int>(units), ansi, 15, nullptr,
                                nullptr);
    bool representable = false;
    if (n > 0 && n <= 2) {
      WCHAR back[4];
      int m = MultiByteToWideChar(CP_ACP, 0, ansi, n, back, 4);
      representable = static_cast<size_t>(m) == units && memcmp(back, text + i, units * 2) == 0;
    }
    if (representable) {
      flush();
      memcpy(o, ansi, static_cast<size_t>(n));
      o += n;
      *o = 0;
    } else {
      for (size_t k = 0; k < units; ++k) run[run_len++] = text[i + k];
    }
    i += units;
  }
  flush();
  *o = 0;
  return 0;
}

int AnsiEscToWide(const char* text, WCHAR* out, char** work, size_t* workBytes) {
  if (out == nullptr) return -2;
  out[0] = 0;
  if (work == nullptr || workBytes == nullptr) return -1;
  if (text == nullptr) return 0;
  size_t len = strlen(text);
  if (!EnsureWork(work, workBytes, len + 1, kWorkLabel2)) return -1;
  char* b64 = *work;
  size_t b64_len = 0;
  size_t o = 0;
  bool escape = false;
  char pending[2];
  size_t pending_len = 0;
  bool after_lead = false;  // byte classes as counted from the start of the text
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (escape) {
      if (c == 0xFE) {
        // Decoded in place: the bytes never outrun the Base64 text they come from.
        b64[b64_len] = 0;
        size_t nbytes = 0;
        Base64DecodeMod(b64, b64, &nbytes);
        size_t units = nbytes / 2;
        const unsigned char* le = reinterpret_cast<const unsigned char*>(b64);
        for (size_t k = 0; k < units; ++k) {
          out[o++] = static_cast<WCHAR>(le[2 * k] | (le[2 * k + 1] << 8));
        }
        out[o] = 0;
        b64_len = 0;
        escape = false;
      } else {
        b64[b64_len++] = static_cast<char>(c);
      }
      after_lead = false;
      continue;
    }
    if (c == 0xFD) {
      // A lead byte left waiting before an escape converts alone.
      if (pending_len > 0) {
        WCHAR w[4];
        int m = MultiByteToWideChar(CP_ACP, 0, pending, static_cast<int>(pending_len), w, 4);
        for (int k = 0; k < m; ++k) out[o++] = w[k];
        out[o] = 0;
        pending_len = 0;
      }
      escape = true;
      b64_len = 0;
      after_lead = false;
      continue;
    }
    // Classes as GetSjisCharType gives them: a trail byte follows a lead byte; every byte in
    // the lead ranges after a lead is its trail, so at most two bytes wait here.
    bool lead = false;
    if (after_lead && c >= 0x40 && c <= 0xFC) {
      after_lead = false;
    } else if (IsLead(c)) {
      lead = true;
      after_lead = true;
    } else {
      after_lead = false;
    }
    pending[pending_len++] = static_cast<char>(c);
    if (!lead) {
      WCHAR w[4];
      int m = MultiByteToWideChar(CP_ACP, 0, pending, static_cast<int>(pending_len), w, 4);
      for (int k = 0; k < m; ++k) out[o++] = w[k];
      out[o] = 0;
      pending_len = 0;
    }
  }
  // A lead byte at the very end has no trail: it converts alone. An escape left open by the
  // end of the text adds nothing.
  if (pending_len > 0 && !escape) {
    WCHAR w[4];
    int m = MultiByteToWideChar(CP_ACP, 0, pending, static_cast<int>(pending_len), w, 4);
    for (int k = 0; k < m; ++k) out[o++] = w[k];
  }
  out[o] = 0;
  return 0;
}

int AnsiEscIsPlain(const char* text) { return text == nullptr || strchr(text, '\xFD') == nullptr ? 1 : 0; }

int AnsiEscToDefault(char* text) {
  if (text == nullptr) return 0;
  // 0xFD is neither a lead nor a trail byte of the code page: a plain search finds every escape.
  int replaced = 0;
  char* o = text;
  const char* p = text;
  while (*p != 0) {
    if (static_cast<unsigned char>(*p) != 0xFD) {
      *o++ = *p++;
      continue;
    }
    char* run = const_cast<char*>(p + 1);
    char* end = strchr(run, '\xFE');
    if (end == nullptr) break;
    // Decoded in place (the bytes never outrun their Base64 text); the run is consumed anyway.
    *end = 0;
    size_t nbytes = 0;
    Base64DecodeMod(run, run, &nbytes);
    const unsigned char* le = reinterpret_cast<const unsigned char*>(run);
    for (size_t k = 0; k + 1 < nbytes; k += 2) {
      WCHAR u = static_cast<WCHAR>(le[k] | (le[k + 1] << 8));
      // The second unit of a surrogate pair belongs to the character before it.
      if (u >= 0xDC00 && u <= 0xDFFF && k >= 2) {
        WCHAR prev = static_cast<WCHAR>(le[k - 2] | (le[k - 1] << 8));
        if (prev >= 0xD800 && prev <= 0xDBFF) continue;
      }
      *o++ = '?';
      replaced++;
    }
    p = end + 1;
  }
  *o = 0;
  return replaced;
}

// UTF-8 to Shift-JIS and back.
//
// Every server reply passes UTF8toSJIS, and replies run to tens of megabytes. The conversion
// decodes well-formed UTF-8 only: a byte that starts no well-formed sequence (a stray
// continuation byte, a lead byte whose sequence is cut, overlong or outside Unicode, a byte
// of another encoding) becomes one replacement character on its own, and decoding goes on at
// the very next byte. A bad byte therefore never takes the quote or brace behind it along,
// and the reply's structure survives whatever the service puts into a text. The replacement
// has no code in the ANSI code page, so it arrives as the system's default character "?".
//
// One pass gets there: a table of the ANSI code page, filled once from the system conversion
// itself (one character per 16-bit unit), turns each decoded character into its bytes, so no
// working buffer of twice the reply is needed.
#include "utf8sjis.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base64.h"
#include "memtrack.h"

namespace {

// For every 16-bit unit outside the surrogates: its ANSI form, one byte (< 0x100) or two
// (lead byte in the high half). Unit 0 maps to 0.
struct AnsiTable {
  uint16_t code[65536];
  bool ready = false;
  bool ascii_same = false;  // every unit below 0x80 maps to its own byte
};

AnsiTable* g_table = nullptr;
std::once_flag g_table_once;

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// What a bad byte decodes to. Code page 932 has no code for it: it converts to the default
// character, as characters outside the code page do.
const uint32_t kReplacement = 0xFFFD;

// Reads the UTF-8 sequence at p into *cp: the bytes it takes (1 to 4). A byte that starts no
// well-formed sequence takes itself alone and gives kReplacement; the check stops at the first
// byte that does not fit, so the terminator is never passed.
int ReadSequence(const unsigned char* p, uint32_t* cp) {
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  }
  int len;
  uint32_t v;
  // The range of the second byte rules out overlong forms, surrogates and code points past
  // U+10FFFF; later bytes are plain continuation bytes.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    v = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    v = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    v = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    *cp = kReplacement;
    return 1;
  }
  for (int i = 1; i < len; ++i) {
    const unsigned char c = p[i];
    if (c < lo || c > hi) {
      *cp = kReplacement;
      return 1;
    }
    v = (v << 6) | (c & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  *cp = v;
  return len;
}

bool IsAscii(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    if (*p >= 0x80) return false;
  return true;
}

// Fills the table with one system conversion of every unit, split at character boundaries of
// the output. Should the output not split into exactly one character per unit, the table stays
// unused and every text goes to the system conversion.
void BuildTable() {
  AnsiTable* t = static_cast<AnsiTable*>(calloc(1, sizeof(AnsiTable)));
  if (t == nullptr) return;
  const int count = 0xFFFF - 0x800;  // 1..0xFFFF without D800..DFFF
  WCHAR* units = static_cast<WCHAR*>(malloc(sizeof(WCHAR) * count));
  char* bytes = static_cast<char*>(malloc(size_t(count) * 2 + 16));
  bool ok = units != nullptr && bytes != nullptr;
  if (ok) {
    int k = 0;
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      units[k++] = static_cast<WCHAR>(u);
    }
    int n = WideCharToMultiByte(CP_ACP, 0, units, count, bytes, count * 2 + 16, nullptr, nullptr);
    ok = n > 0;
    int pos = 0;
    for (int i = 0; ok && i < count; ++i) {
      if (pos >= n) {
        ok = false;
        break;
      }
      unsigned char b = static_cast<unsigned char>(bytes[pos]);
      if (IsLead(b)) {
        if (pos + 1 >= n) {
          ok = false;
          break;
        }
        t->code[units[i]] = static_cast<uint16_t>((b << 8) | static_cast<unsigned char>(bytes[pos + 1]));
        pos += 2;
      } else {
        t->code[units[i]] = b;
        pos += 1;
      }
    }
    ok = ok && pos == n;
  }
  free(units);
  free(bytes);
  if (!ok) {
    free(t);
    return;
  }
  t->ready = true;
  t->ascii_same = true;
  for (uint16_t u = 1; u < 0x80; ++u) {
    if (t->code[u] != u) t->ascii_same = false;
  }
  g_table = t;
}

const AnsiTable* Table() {
  std::call_once(g_table_once, BuildTable);
  return g_table;
}

// Converts units up to the first 0 unit through the table into out (room for `room` bytes of
// text). Returns the length, or -1 when the text does not fit.
long ConvertWithTable(const AnsiTable* t, const WCHAR* units, char* out, size_t room) {
  size_t pos = 0;
  for (;; ++units) {
    uint16_t c = t->code[*units];
    if (*units == 0) break;
    if (c < 0x100) {
      if (pos >= room) return -1;
      out[pos++] = static_cast<char>(c);
    } else {
      if (pos + 2 > room) return -1;
      out[pos] = static_cast<char>(c >> 8);
      out[pos + 1] = static_cast<char>(c & 0xFF);
      pos += 2;
    }
  }
  return static_cast<long>(pos);
}

// One pass over the UTF-8 text: decodes each sequence as UTF8Decode does and writes its table
// form straight into out, so a reply needs no working buffer. Characters past U+FFFF are not in
// the code page and become the default character, as the system conversion makes them. Returns
// the length, or -1 when the converted text does not fit (then *all_ascii tells whether the
// text was plain ASCII throughout).
long ConvertDirect(const AnsiTable* t, const unsigned char* p, char* out, size_t room, bool* all_ascii) {
  size_t pos = 0;
  bool ascii = true;
  bool overflow = false;
  for (;;) {
    unsigned char lead = *p;
    if (lead < 0x80) {
      if (lead == 0) break;
      if (pos < room) {
        out[pos++] = static_cast<char>(lead);
      } else {
        overflow = true;
      }
      ++p;
      continue;
    }
    ascii = false;
    uint32_t cp;
    p += ReadSequence(p, &cp);
    if (overflow) continue;
    uint16_t c = t->code[cp > 0xFFFF ? kReplacement : cp];
    if (c < 0x100) {
      if (pos < room) {
        out[pos++] = static_cast<char>(c);
      } else {
        overflow = true;
      }
    } else if (pos + 2 <= room) {
      out[pos] = static_cast<char>(c >> 8);
      out[pos + 1] = static_cast<char>(c & 0xFF);
      pos += 2;
    } else {
      overflow = true;
    }
  }
  *all_ascii = ascii;
  return overflow ? -1 : static_cast<long>(pos);
}

// The ANSI form of one character into *code (as the table keeps it); false when the code page
// has no code for it and the form is the default character.
bool AnsiOf(const AnsiTable* t, uint32_t cp, uint16_t* code) {
  if (t != nullptr) {
    if (cp > 0xFFFF) return false;
    *code = t->code[cp];
    return !(*code == '?' && cp != '?');
  }
  WCHAR units[2];
  int count = 1;
  if (cp > 0xFFFF) {
    units[0] = static_cast<WCHAR>(0xD800 | ((cp - 0x10000) >> 10));
    units[1] = static_cast<WCHAR>(0xDC00 | ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<WCHAR>(cp);
  }
  char bytes[4];
  BOOL used = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, units, count, bytes, sizeof(bytes), nullptr, &used);
  if (n < 1 || n > 2 || used) return false;
  *code = n == 1 ? static_cast<unsigned char>(bytes[0])
                 : static_cast<uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
  return true;
}

// Writes into out while there is room and counts every byte, so that one walk both converts
// and measures.
struct Sink {
  char* out;
  size_t room;
  size_t pos = 0;
  void Put(char c) {
    if (out != nullptr && pos < room) out[pos] = c;
    pos++;
  }
};

// One run of characters the code page cannot hold, as escaped wide text: 0xFD, the variant
// Base64 of its UTF-16 units (little-endian), 0xFE; encoded as the units come.
struct EscapedRun {
  Sink* sink;
  bool open = false;
  unsigned char group[3];
  int have = 0;
  void Byte(unsigned char b) {
    group[have++] = b;
    if (have == 3) Flush();
  }
  void Flush() {
    if (have == 0) return;
    const unsigned char g1 = have > 1 ? group[1] : 0, g2 = have > 2 ? group[2] : 0;
    sink->Put(Base64EncodeCharMod(group[0] >> 2));
    sink->Put(Base64EncodeCharMod(((group[0] & 0x03) << 4) | (g1 >> 4)));
    sink->Put(have > 1 ? Base64EncodeCharMod(((g1 & 0x0F) << 2) | (g2 >> 6)) : '=');
    sink->Put(have > 2 ? Base64EncodeCharMod(g2 & 0x3F) : '=');
    have = 0;
  }
  void Unit(WCHAR u) {
    Byte(static_cast<unsigned char>(u & 0xFF));
    Byte(static_cast<unsigned char>(u >> 8));
  }
  void Add(uint32_t cp) {
    if (!open) sink->Put(static_cast<char>(0xFD));
    open = true;
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      Unit(static_cast<WCHAR>(0xD800 | (cp >> 10)));
      Unit(static_cast<WCHAR>(0xDC00 | (cp & 0x3FF)));
    } else {
      Unit(static_cast<WCHAR>(cp));
    }
  }
  void Close() {
    if (!open) return;
    Flush();
    sink->Put(static_cast<char>(0xFE));
    open = false;
  }
};

}  // namespace

long UTF8toSJISEsc(const char* text, char* out, size_t size) {
  if (out != nullptr && size == 0) return -1;
  const size_t room = out != nullptr ? size - 1 : 0;
  Sink sink{out, room};
  EscapedRun run{&sink};
  const AnsiTable* table = Table();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
  while (*p != 0) {
    if (*p < 0x80) {
      run.Close();
      sink.Put(static_cast<char>(*p++));
      continue;
    }
    uint32_t cp;
    p += ReadSequence(p, &cp);
    uint16_t code = 0;
    if (!AnsiOf(table, cp, &code)) {
      run.Add(cp);
      continue;
    }
    run.Close();
    if (code >= 0x100) sink.Put(static_cast<char>(code >> 8));
    sink.Put(static_cast<char>(code & 0xFF));
  }
  run.Close();
  if (out == nullptr) return static_cast<long>(sink.pos + 1);
  if (sink.pos > room || sink.pos > static_cast<size_t>(INT_MAX) - 1) {
    memset(out, 0, size);
    return -1;
  }
  memset(out + sink.pos, 0, size - sink.pos);
  return static_cast<long>(sink.pos);
}

int UTF8Decode(const char* text, WCHAR* units) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  while (*p != 0) {
    uint32_t cp;
    p += ReadSequence(p, &cp);
    if (cp <= 0xFFFF) {
      units[count++] = static_cast<WCHAR>(cp);
    } else {
      // Four bytes give a surrogate pair: still no more units than bytes.
      cp -= 0x10000;
      units[count++] = static_cast<WCHAR>(0xD800 | (cp >> 10));
      units[count++] = static_cast<WCHAR>(0xDC00 | (cp & 0x3FF));
    }
  }
  return count;
}

int UTF8toSJIS(const char* text, char* out, size_t size) {
  if (out == nullptr) return 0;
  if (text == nullptr || size == 0 || text[0] == 0) {
    memset(out, 0, size);
    return 0;
  }
  const AnsiTable* table = Table();
  if (table != nullptr && table->ascii_same) {
    // The output is written first and everything behind it cleared after: the same bytes as
    // clearing the whole buffer first, without writing the text's part twice.
    bool ascii = false;
    // Lengths pass through an int result: more than that counts as not fitting.
    size_t room = size - 1 < static_cast<size_t>(INT_MAX) - 1 ? size - 1 : static_cast<size_t>(INT_MAX) - 1;
    long len = ConvertDirect(table, reinterpret_cast<const unsigned char*>(text), out, room, &ascii);
    if (len >= 0) {
      memset(out + len, 0, size - static_cast<size_t>(len));
      return static_cast<int>(len);
    }
    if (ascii) {
      // Plain ASCII is cut to the buffer, as the copy below does.
      memset(out + room, 0, size - room);
      return static_cast<int>(room);
    }
    memset(out, 0, size);
    return 0;
  }
  memset(out, 0, size);
  size_t n = strlen(text);
  // Lengths pass through int results: a text beyond that is refused, as are sizes that wrap.
  if (n > static_cast<size_t>(INT_MAX) - 1) return 0;
  WCHAR* units = static_cast<WCHAR*>(MemAlloc((n + 1) * sizeof(WCHAR), "UTF8toSJIS"));
  if (units == nullptr) return 0;
  int count = UTF8Decode(text, units);
  units[count] = 0;
  int result = 0;
  if (IsAscii(text)) {
    // Pure ASCII: the text itself, as far as the buffer holds it.
    size_t len = n < size - 1 ? n : size - 1;
    memcpy(out, text, len);
    result = static_cast<int>(len);
  } else {
    bool surrogates = false;
    for (int i = 0; i < count && units[i] != 0; ++i) {
      if (units[i] >= 0xD800 && units[i] <= 0xDFFF) {
        surrogates = true;
        break;
      }
    }
    const AnsiTable* t = surrogates ? nullptr : Table();
    long len;
    if (t != nullptr) {
      len = ConvertWithTable(t, units, out, size - 1);
    } else {
      // The system conversion writes the terminator as well: the whole buffer is its room.
      int room = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
      len = WideCharToMultiByte(CP_ACP, 0, units, -1, out, room, nullptr, nullptr);
      // The system conversion counts the terminator it wrote; a failure (the text does not
      // fit, among others) gives 0.
      len = len > 0 ? len - 1 : -1;
    }
    if (len < 0) {
      memset(out, 0, size);
      result = 0;
    } else {
      out[len] = 0;
      result = static_cast<int>(len);
    }
  }
  MemFree(units, "UTF8toSJIS");
  return result;
}

int SJIStoUTF8(const char* text, char* out, int* length) {
  if (length) *length = 0;
  if (text == nullptr || length == nullptr) return 1;
  int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (wide <= 0) return 1;
  WCHAR* units = static_cast<WCHAR*>(calloc(static_cast<size_t>(wide) + 1, sizeof(WCHAR)));
  if (units == nullptr) return 1;
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, units, wide) > 0) {
    int m = WideCharToMultiByte(CP_UTF8, 0, units, -1, nullptr, 0, nullptr, nullptr);
    if (m > 0) {
      if (out == nullptr) {
        *length = m;
      } else {
        char* tmp = static_cast<char*>(calloc(static_cast<size_t>(m) * 2, 1));
        if (tmp != nullptr) {
          if (WideCharToMultiByte(CP_UTF8, 0, units, -1, tmp, m * 2, nullptr, nullptr) > 0) {
            size_t len = strlen(tmp);
            memcpy(out, tmp, len);
            *length = static_cast<int>(len);
          }
          free(tmp);
        }
      }
    }
  }
  free(units);
  return 1;
}

// Reading a zip archive back for assertions: every local header, the central directory and
// the end record are parsed from the bytes and checked against each other, and each entry's
// data is inflated (raw deflate) and its CRC-32 recomputed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

// One archive member as read back. Its header fields come from the central directory, which the
// local header must match exactly.
struct Entry {
  std::string name;
  uint16_t time = 0, date = 0;
  uint32_t crc = 0, compressedSize = 0, size = 0, offset = 0;
  std::string compressed;  // the entry's deflate bytes
  std::string data;        // inflated
};

struct Archive {
  std::string error;  // empty when the archive reads back whole
  std::vector<Entry> entries;
};

// Reads n bytes at `at` as little-endian, e.g. bytes 0x34 0x12 with n 2 give 0x1234. The caller
// keeps at + n within b.
inline uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | (unsigned char)b[at + i];
  return v;
}

// windowBits -15 selects raw deflate with no zlib header. Success needs the stream's end with
// every input byte consumed, so bytes trailing the stream fail.
inline bool Inflate(const std::string& in, std::string* out) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = (Bytef*)in.data();
  zs.avail_in = (uInt)in.size();
  char buf[16384];
  int rc;
  do {
    zs.next_out = (Bytef*)buf;
    zs.avail_out = sizeof(buf);
    rc = inflate(&zs, Z_NO_FLUSH);
    out->append(buf, sizeof(buf) - zs.avail_out);
  } while (rc == Z_OK);
  bool ok = rc == Z_STREAM_END && zs.avail_in == 0;
  inflateEnd(&zs);
  return ok;
}

inline Archive Read(const std::string& b) {
  Archive a;
  // Returns the archive with the error set, keeping the entries read so far.
  auto fail = [&](const std::string& why) {
    a.error = why;
    return a;
  };
  if (b.size() < 22) return fail("shorter than an end record");
  size_t endAt = b.size() - 22;  // no archive comment is ever written
  if (Le(b, endAt, 4) != 0x06054B50) return fail("no end record at the end");
  if (Le(b, endAt + 4, 2) != 0 || Le(b, endAt + 6, 2) != 0 || Le(b, endAt + 20, 2) != 0)
    return fail("end record: disk numbers or comment");
  uint32_t n = Le(b, endAt + 8, 2);
  if (Le(b, endAt + 10, 2) != n) return fail("end record: entry counts differ");
  uint32_t dirSize = Le(b, endAt + 12, 4), dirAt = Le(b, endAt + 16, 4);
  // Summed in 64 bits so that large values cannot wrap; the directory must end exactly where the
  // end record starts.
  if ((uint64_t)dirAt + dirSize != endAt) return fail("end record: directory does not end at the end record");
  size_t p = dirAt, nextLocal = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (p + 46 > endAt || Le(b, p, 4) != 0x02014B50) return fail("central header " + std::to_string(i));
    // Fixed values of the zip format as written here: version made by 10, version needed 20, no
    // flags, method 8 (deflate).
    if (Le(b, p + 4, 2) != 10 || Le(b, p + 6, 2) != 20 || Le(b, p + 8, 2) != 0 || Le(b, p + 10, 2) != 8)
      return fail("central header fields");
    // The extra field and comment lengths, the disk number and both attribute fields must all be
    // zero.
    if (Le(b, p + 30, 2) != 0 || Le(b, p + 32, 2) != 0 || Le(b, p + 34, 2) != 0 || Le(b, p + 36, 2) != 0 ||
        Le(b, p + 38, 4) != 0)
      return fail("central header: extra, comment or attributes");
    Entry e;
    e.time = Le(b, p + 12, 2);
    e.date = Le(b, p + 14, 2);
    e.crc = Le(b, p + 16, 4);
    e.compressedSize = Le(b, p + 20, 4);
    e.size = Le(b, p + 24, 4);
    uint32_t nameLen = Le(b, p + 28, 2);
    e.offset = Le(b, p + 42, 4);
    e.name = b.substr(p + 46, nameLen);
    p += 46 + nameLen;
    // Entries lie one after the other from the start, in directory order.
    if (e.offset != nextLocal) return fail("local header of " + e.name + " not where the previous ended");
    size_t l = e.offset;
    // The local header must fit before the directory and start with the local header signature.
    if (l + 30 > dirAt || Le(b, l, 4) != 0x04034B50) return fail("local header of " + e.name);
    if (Le(b, l + 4, 2) != 20 || Le(b, l + 6, 2) != 0 || Le(b, l + 8, 2) != 8 || Le(b, l + 10, 2) != e.time ||
        Le(b, l + 12, 2) != e.date || Le(b, l + 14, 4) != e.crc || Le(b, l + 18, 4) != e.compressedSize ||
        Le(b, l + 22, 4) != e.size || Le(b, l + 26, 2) != nameLen || Le(b, l + 28, 2) != 0 ||
        b.compare(l + 30, nameLen, e.name) != 0)
      return fail("local header of " + e.name + " differs from its central header");
    size_t dataAt = l + 30 + nameLen;
    if (dataAt + e.compressedSize > dirAt) return fail("data of " + e.name + " runs into the directory");
    e.compressed = b.substr(dataAt, e.compressedSize);
    // The next entry's local header must start right after this entry's data.
    nextLocal = dataAt + e.compressedSize;
    if (!Inflate(e.compressed, &e.data)) return fail("data of " + e.name + " does not inflate");
    if (e.data.size() != e.size) return fail("size of " + e.name);
    if (crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size()) != e.crc) return fail("crc of " + e.name);
    a.entries.push_back(std::move(e));
  }
  // The directory entries must fill exactly the size the end record gave.
  if (p != endAt) return fail("central directory size");
  // No bytes may sit between the last entry's data and the directory.
  if (nextLocal != dirAt) return fail("bytes between the last entry and the directory");
  return a;
}

}  // namespace ziptest

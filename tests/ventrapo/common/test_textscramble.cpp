// The text scrambler: round trips, the text's form, every refusal of the decoder, allocation
// failures, and the scrambled-file helpers.
#include <gtest/gtest.h>

#include <string>

#include "memtrack.h"
#include "testsupport.h"
#include "textscramble.h"

namespace {

// Builds a scrambled text of any plain block (also malformed headers) from the scrambler's own
// table and alphabet, found through its index functions.
std::string Scramble(const std::string& plain) {
  // This rebuilds the 16-character alphabet by asking CryHexIndex about every nonzero byte; an
  // index below 16 means the byte belongs to the alphabet.
  char alphabet[16];
  for (int c = 1; c < 256; ++c) {
    int i = CryHexIndex(static_cast<char>(c));
    if (i < 16) alphabet[i] = static_cast<char>(c);
  }
  unsigned char table[256];
  // Inverting CryTableIndex gives the byte the scrambler emits for each plain byte. Each scrambled
  // byte is then written as two alphabet characters, low nibble first.
  for (int b = 0; b < 256; ++b) table[CryTableIndex(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
  std::string out;
  for (unsigned char c : plain) {
    unsigned char s = table[c];
    out += alphabet[s & 15];
    out += alphabet[s >> 4];
  }
  return out;
}

struct Decoded {
  int result;
  std::string data;
};

// data starts as a non-null dummy and length as -5, so the checks can see what the decoder writes.
// On success the buffer must end in a NUL right after length bytes. On failure data must come back
// as nullptr.
Decoded Decode(const std::string& text, bool checked = false) {
  char* data = reinterpret_cast<char*>(1);
  int length = -5;
  int r = checked ? CryDecodeDataChecked(text.data(), static_cast<int>(text.size()), &data, &length)
                  : CryDecodeData(text.data(), static_cast<int>(text.size()), &data, &length);
  Decoded d{r, {}};
  if (r == 0) {
    EXPECT_EQ(data[length], 0);
    d.data.assign(data, static_cast<size_t>(length));
    MemFree(data, "test");
  } else {
    EXPECT_EQ(data, nullptr);
  }
  return d;
}

// The encoder's buffer is also NUL-terminated past its length and is freed through MemFree like
// any tracked block.
std::string Encode(const std::string& data) {
  char* text = nullptr;
  int length = 0;
  EXPECT_EQ(CryEncodeData(data.data(), static_cast<int>(data.size()), &text, &length), 0);
  std::string s(text, static_cast<size_t>(length));
  EXPECT_EQ(text[length], 0);
  MemFree(text, "test");
  return s;
}

TEST(TextScramble, RoundTripsEveryByteAndTheEmptyText) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (const std::string& data : {std::string(), std::string("abc"), all, std::string(5000, '\0')}) {
    std::string text = Encode(data);
    // A 12-character header (the tag "0101" and an 8-digit length) comes before the data, and each
    // byte becomes two characters. "abc" therefore gives 2 × 15 = 30 characters, and the empty
    // text gives 24.
    EXPECT_EQ(text.size(), 2 * (data.size() + 12));
    for (char c : text) EXPECT_LT(CryHexIndex(c), 16);
    Decoded d = Decode(text, true);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.data, data);
    EXPECT_EQ(CryCheckData(text.data(), static_cast<int>(text.size())), 0);
  }
  // The header is the tag and the length in 8 digits, behind the table.
  EXPECT_EQ(Encode("xy"), Scramble("010100000002xy"));
  // Not plain hex: the scrambled text does not show the data's nibbles.
  EXPECT_EQ(Encode("").find("3031"), std::string::npos);
}

// CryCheckData is expected to return the checked decoder's code in every case. An odd trailing
// character is dropped silently, the length must be exactly 8 digits with no sign, and only the
// checked forms reject a tag other than "0101", doing so before looking at the length.
TEST(TextScramble, DecoderRefusals) {
  const std::string good = Scramble("010100000003abc");
  struct Case {
    const char* what;
    std::string text;
    int plain, checked;
  } cases[] = {
      {"odd last character ignored", good + good.substr(0, 1), 0, 0},
      {"character outside the alphabet", good.substr(0, 6) + "\x01" + good.substr(7), 4, 4},
      {"one pair short of the header length", good.substr(0, good.size() - 2), 2, 2},
      {"one pair more", good + good.substr(0, 2), 2, 2},
      {"too short for the header", Scramble("01010000"), 2, 2},
      {"empty text", "", 2, 2},
      {"length not digits", Scramble("01010000000xabc"), 2, 2},
      {"length with a sign", Scramble("0101-0000003abc"), 2, 2},
      {"another tag: only the checked form minds", Scramble("020200000003abc"), 0, 5},
      {"tag checked before the length", Scramble("0202000000x3abc"), 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.text).result, c.plain);
    EXPECT_EQ(Decode(c.text, true).result, c.checked);
    EXPECT_EQ(CryCheckData(c.text.data(), static_cast<int>(c.text.size())), c.checked);
  }
  EXPECT_EQ(Decode(good).data, "abc");
}

TEST(TextScramble, AllocationFailuresAndLengthsTheHeaderCannotHold) {
  char* text = reinterpret_cast<char*>(1);
  int length = 7;
  // An encode that fails returns text as nullptr; failing the first tracked allocation gives 1 and
  // the second gives 3.
  MemFailAllocation(1);
  EXPECT_EQ(CryEncodeData("abc", 3, &text, &length), 1);
  MemFailAllocation(2);
  EXPECT_EQ(CryEncodeData("abc", 3, &text, &length), 3);
  MemFailAllocation(0);
  EXPECT_EQ(text, nullptr);
  // The header holds at most 99,999,999 in its 8 digits, so 100,000,000 is refused with 2, and so
  // is a negative length.
  EXPECT_EQ(CryEncodeData("abc", 100000000, &text, &length), 2);
  EXPECT_EQ(CryEncodeData("abc", -1, &text, &length), 2);

  std::string good = Encode("abc");
  MemFailAllocation(1);
  // When decoding, a failed first allocation gives 3 and a failed second gives 1, the reverse of
  // the encoder's codes.
  EXPECT_EQ(Decode(good).result, 3);
  MemFailAllocation(2);
  EXPECT_EQ(Decode(good).result, 1);
  MemFailAllocation(0);
}

TEST(ScrambledFiles, MemoryAndFileRoundTrips) {
  vstest::TempDir d;
  // The data holds a CRLF and an embedded NUL, so the round trip must keep the exact length of 19
  // rather than stop at a terminator.
  const std::string data("line one\r\nzwei\0drei", 19);
  ASSERT_EQ(EzCrypt_mem2file(0, data.data(), static_cast<int>(data.size()), d.file("s").c_str()), 0);
  EXPECT_EQ(vstest::ReadFile(d.file("s")), Encode(data));

  char* out = nullptr;
  int length = 0;
  ASSERT_EQ(EzCrypt_file2mem(3, d.file("s").c_str(), &out, &length), 0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(length)), data);
  MemFree(out, "test");

  vstest::WriteFile(d.file("t"), "stale and longer than the data");
  // The decoded data replaces the stale, longer file as a whole; no tail of the old contents may
  // remain.
  EXPECT_EQ(EzCrypt_file2file(0, d.file("s").c_str(), d.file("t").c_str()), 0);
  EXPECT_EQ(vstest::ReadFile(d.file("t")), data);
}

TEST(ScrambledFiles, Failures) {
  vstest::TempDir d;
  char* out = reinterpret_cast<char*>(1);
  int length = 0;
  // A missing source is not an error: the call returns 0 with out set to nullptr and length set to
  // -1.
  EXPECT_EQ(EzCrypt_file2mem(0, d.file("none").c_str(), &out, &length), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, -1);

  vstest::WriteFile(d.file("big"), std::string(1048576, 'N'));
  // A file of 1 MiB is refused with 1, and unscrambled text with 5; either way the outputs are
  // reset as for a missing file.
  EXPECT_EQ(EzCrypt_file2mem(0, d.file("big").c_str(), &out, &length), 1);
  vstest::WriteFile(d.file("plain"), "not scrambled");
  EXPECT_EQ(EzCrypt_file2mem(0, d.file("plain").c_str(), &out, &length), 5);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, -1);

  // A missing source leaves an empty target; a source that fails leaves the target alone.
  EXPECT_EQ(EzCrypt_file2file(0, d.file("none").c_str(), d.file("empty").c_str()), 0);
  EXPECT_EQ(vstest::ReadFile(d.file("empty")), "");
  vstest::WriteFile(d.file("keep"), "kept");
  EXPECT_EQ(EzCrypt_file2file(0, d.file("plain").c_str(), d.file("keep").c_str()), 5);
  EXPECT_EQ(vstest::ReadFile(d.file("keep")), "kept");
  vstest::WriteFile(d.file("s"), Encode("x"));
  // Writing into a folder that does not exist gives 6 from file2file and 3 from mem2file.
  EXPECT_EQ(EzCrypt_file2file(0, d.file("s").c_str(), d.file("no/folder").c_str()), 6);

  // A text that did not reach its file is no success.
  EXPECT_EQ(EzCrypt_mem2file(0, "x", 1, d.file("no/folder").c_str()), 3);
  // When the first allocation fails the call returns 1 before any file is created.
  MemFailAllocation(1);
  EXPECT_EQ(EzCrypt_mem2file(0, "x", 1, d.file("m").c_str()), 1);
  MemFailAllocation(0);
  EXPECT_FALSE(vstest::Exists(d.file("m")));
}

}  // namespace

// Scanners, trimming, token lists and the block pool.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "blockpool.h"
#include "gettoken.h"
#include "memtrack.h"
#include "namevalue.h"
#include "tokenlist.h"
#include "trimtext.h"

namespace {

// Signature shared by GetToken, GetTokenSjis and GetTokenSjisEsc: source, token buffer, delimiter
// set, rest out-pointer and quote byte. The result is the byte the scan stopped on, or 0 at the
// end of the text.
typedef int (*Scanner)(const char*, char*, const char*, const char**, char);

// One table row: a scanner, its input, and the token, result and rest it must produce.
struct ScanCase {
  const char* name;
  Scanner scan;
  std::string source;
  const char* delimiters;
  char quote;
  std::string token;
  int result;
  std::string rest;
};

// A delimiter that ends a plain token is consumed, so rest starts after it ("def"). A closing
// quote ends the token at once: the result is the next byte, even when that byte is no delimiter
// ('c'), and rest still starts at that byte.
TEST(GetTokenTest, ScannersStopWhereTheirRulesSay) {
  const ScanCase cases[] = {
      {"plain", GetToken, "abc,def", ",", '"', "abc", ',', "def"},
      {"quoted comma stays", GetToken, "\"a,b\",c", ",", '"', "\"a,b\"", ',', ",c"},
      {"after quote not a delimiter", GetToken, "\"ab\"cd,x", ",", '"', "\"ab\"", 'c', "cd,x"},
      {"end of text", GetToken, "abc", ",", '"', "abc", 0, ""},
      {"no quoting with 0", GetToken, "\"a,b", ",", 0, "\"a", ',', "b"},
      {"plain stops at trail 5C", GetToken, "\x83\x5C,x", "\\,", '"', "\x83", '\\', ",x"},
      {"sjis keeps trail 5C", GetTokenSjis, "\x83\x5C,x", "\\,", '"', "\x83\x5C", ',', "x"},
      {"sjis keeps trail 7D", GetTokenSjis, "\x83\x7D}x", "}", '"', "\x83\x7D", '}', "x"},
      {"escaped delimiter", GetTokenSjisEsc, "a\\,b", ",", '"', "a,b", 0, ""},
      {"escaped backslash", GetTokenSjisEsc, "a\\\\b,c", ",", '"', "a\\b", ',', "c"},
      {"escaped n", GetTokenSjisEsc, "a\\nb", ",", '"', "anb", 0, ""},
      {"escaped quote in quotes", GetTokenSjisEsc, "\"b\\\"c\":x", ":", '"', "\"b\"c\"", ':', ":x"},
      {"trail 5C is no escape", GetTokenSjisEsc, "\x83\x5C,x", ",", '"', "\x83\x5C", ',', "x"},
      {"backslash at the end", GetTokenSjisEsc, "ab\\", ",", '"', "ab", 0, ""},
      {"lead byte at the end", GetTokenSjisEsc, "ab\x83", ",", '"', "ab\x83", 0, ""},
  };
  for (const ScanCase& c : cases) {
    // The buffer holds the source plus a terminator and is prefilled with 'X', so a token left
    // unterminated shows up in the comparison.
    std::vector<char> token(c.source.size() + 1, 'X');
    const char* rest = nullptr;
    // rest starts null, so each scanner must set it on every path before it is read below.
    const int result = c.scan(c.source.c_str(), token.data(), c.delimiters, &rest, c.quote);
    EXPECT_EQ(std::string(token.data()), c.token) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(std::string(rest), c.rest) << c.name;
  }
}

// The first call stops at the comma after the closing quote without consuming it, so the second
// call meets that comma at once and yields an empty token; the third yields "c" and 0 at the end.
TEST(GetTokenTest, ClosingQuoteLeavesTheDelimiterForAnEmptyToken) {
  const char* src = "\"a,b\",c";
  char token[16];
  const char* rest = src;
  EXPECT_EQ(GetToken(rest, token, ",", &rest, '"'), ',');
  EXPECT_EQ(GetToken(rest, token, ",", &rest, '"'), ',');
  EXPECT_STREQ(token, "");
  EXPECT_EQ(GetToken(rest, token, ",", &rest, '"'), 0);
  EXPECT_STREQ(token, "c");
}

TEST(TrimTest, QuotesAndBlanks) {
  const struct {
    const char* in;
    const char* quote;
    const char* blank;
  } cases[] = {
      {"  \"a b\"  ", "a b", "\"a b\""},
      {"\"", "", "\""},
      {"\"\"", "", "\"\""},
      {"", "", ""},
      {"\"abc", "abc", "\"abc"},
      {"abc\"", "abc", "abc\""},
      {"a   ", "a", "a"},
      {" \t\r\n", "", ""},
      {"\x81\x40 ", "\x81\x40", "\x81\x40"},  // a full-width blank is no blank byte
  };
  // The 32-byte output is larger than any input here. Both quote trimmers must agree. They drop
  // blanks and a quote at each end on its own terms ("\"abc" gives "abc"), while TrimBlank keeps
  // quotes.
  for (const auto& c : cases) {
    char out[32];
    TrimQuote(out, c.in);
    EXPECT_STREQ(out, c.quote) << "[" << c.in << "]";
    TrimQuote2(out, c.in);
    EXPECT_STREQ(out, c.quote) << "[" << c.in << "]";
    TrimBlank(out, c.in);
    EXPECT_STREQ(out, c.blank) << "[" << c.in << "]";
  }
}

typedef std::tuple<std::string, int, int> Node;  // text, before, after

// Walks first to next; a null token prints as "<null>" so a failure message shows it instead of
// dereferencing null.
std::vector<Node> Nodes(const TokenList& list) {
  std::vector<Node> out;
  for (TokenNode* n = list.first; n != nullptr; n = n->next)
    out.emplace_back(n->token ? n->token : "<null>", n->before, n->after);
  return out;
}

struct SplitCase {
  const char* name;
  const char* text;
  const char* delimiters;
  int flags;
  std::vector<Node> nodes;
};

TEST(TokenListTest, SplitsAsTheCallersNeed) {
  const SplitCase cases[] = {
      {"json pair", "\"key\":\"value\"", "[{}]:", 0x311, {{"key", 0, ':'}, {"value", ':', 0}}},
      {"json escaped quote", "\"a\":\"b\\\"c\"", "[{}]:", 0x311, {{"a", 0, ':'}, {"b\"c", ':', 0}}},
      // The blank between a closing quote and the colon is no token of its own.
      {"json blank before colon", "\"key\" : \"value\"", "[{}]:", 0x311, {{"key", 0, ':'}, {"value", ':', 0}}},
      {"json blank and tab", "{\"k\"\t \t:1", "[{}]:", 0x311, {{"k", 0, ':'}, {"1", ':', 0}}},
      {"json empty string", "\"k\":\"\"", "[{}]:", 0x311, {{"k", 0, ':'}, {"", ':', 0}}},
      {"param spaced", "key = value", " \t=,;", 0x11, {{"key", 0, '='}, {"value", '=', 0}}},
      {"param tight", "key=value", " \t=,;", 0x11, {{"key", 0, '='}, {"value", '=', 0}}},
      {"url", "http://host:8080/path", ":/", 0, {{"http", 0, ':'}, {"host", ':', ':'}, {"8080", ':', '/'}, {"path", '/', 0}}},
      {"no merge without flag", "a = b", " =", 0x10, {{"a", 0, ' '}, {"b", ' ', 0}}},
  };
  // In every case nextId equals the node count, since ids run from 0 per node.
  for (const SplitCase& c : cases) {
    TokenList SDS;
    TokenList_Init(&SDS);
    EXPECT_EQ(TokenList_Split(&SDS, c.text, c.delimiters, '"', c.flags), 0);
    EXPECT_EQ(Nodes(SDS), c.nodes) << c.name;
    EXPECT_EQ(SDS.nextId, (int)c.nodes.size()) << c.name;
    TokenList_Free(&SDS);
  }
}

TEST(TokenListTest, CountsIdsLimitsAndAppendsAcrossSplits) {
  TokenList SDS;
  TokenList_Init(&SDS);
  TokenList_Split(&SDS, "\"key\":\"value\"", "[{}]:", '"', 0x311);
  EXPECT_EQ(SDS.totalBytes, 42);
  // A second split continues the list: ids go on, the first new node's before is the old last's after.
  TokenList_Split(&SDS, "x,y", ",", '"', 0);
  std::vector<int> ids;
  for (TokenNode* n = SDS.first; n; n = n->next) ids.push_back(n->id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Nodes(SDS)[2], Node("x", 0, ','));
  TokenList_Free(&SDS);

  TokenList_Init(&SDS);
  // With maxCount 2 the split stops after "b"; "c" gets no node, yet b keeps ',' as its after.
  SDS.maxCount = 2;
  TokenList_Split(&SDS, "a,b,c", ",", '"', 0);
  EXPECT_EQ(Nodes(SDS), (std::vector<Node>{{"a", 0, ','}, {"b", ',', ','}}));
  TokenList_Free(&SDS);

  TokenList_Init(&SDS);
  // maxTokenLen cuts the token to its first three bytes; the rest of the text makes no second
  // node.
  SDS.maxTokenLen = 3;
  TokenList_Split(&SDS, "abcdef", ",", '"', 0);
  EXPECT_EQ(Nodes(SDS), (std::vector<Node>{{"abc", 0, 0}}));
  EXPECT_EQ(SDS.totalBytes, 23);
  TokenList_Free(&SDS);
}

TEST(TokenListTest, EscapeFreeFormIgnoresBitNine) {
  TokenList SDS;
  TokenList_Init(&SDS);
  // Flags 0x311 include bit nine (0x200), but this form still keeps the backslash as part of
  // "a\\", and the comma after it still splits.
  TokenList_SplitNoEsc(&SDS, "a\\,b", ",", '"', 0x311);
  EXPECT_EQ(Nodes(SDS), (std::vector<Node>{{"a\\", 0, ','}, {"b", ',', 0}}));
  TokenList_Free(&SDS);
}

TEST(TokenListPoolTest, EveryTokenMakesANodeAndMemoryIsReused) {
  TokenList SDS;
  TokenList_Init(&SDS);
  // The pool gives one block of 1048576 bytes; Reset must come before the first Split.
  TokenListPool_Init(&SDS, 1048576);
  TokenListPool_Reset(&SDS);
  TokenListPool_Split(&SDS, "\"a\":\"b\"", "[{}]:", '"', 0x111);
  EXPECT_EQ(Nodes(SDS), (std::vector<Node>{{"a", 0, ':'}, {"", ':', ':'}, {"b", ':', 0}}));
  char* firstBlock = SDS.pool.blocks[0];
  // Reset empties the list but keeps the blocks: the next split lands in the same first block, and
  // index stays 1.
  TokenListPool_Reset(&SDS);
  EXPECT_EQ(SDS.first, nullptr);
  TokenListPool_Split(&SDS, "x,,y", ",", '"', 0x100);
  EXPECT_EQ(Nodes(SDS), (std::vector<Node>{{"x", 0, ','}, {"", ',', ','}, {"y", ',', 0}}));
  EXPECT_EQ(SDS.pool.blocks[0], firstBlock);
  EXPECT_EQ(SDS.pool.index, 1);
  TokenListPool_Release(&SDS);
  TokenListPool_Free(&SDS);
  EXPECT_EQ(SDS.pool.blocks, nullptr);
}

// A 16-byte block cannot take this 16-character text, so the split adds no node and first stays
// null.
TEST(TokenListPoolTest, TextLargerThanABlockAddsNothing) {
  TokenList SDS;
  TokenList_Init(&SDS);
  TokenListPool_Init(&SDS, 16);
  TokenListPool_Split(&SDS, "0123456789abcdef", ",", '"', 0);
  EXPECT_EQ(SDS.first, nullptr);
  TokenListPool_Free(&SDS);
}

TEST(BlockPoolTest, BlocksFillResetAndRefuse) {
  BlockPool pool = {};
  pool.blockSize = 16;
  void* a = PoolAlloc(&pool, 10, "t");
  // Once the used bytes reach blockSize (10 + 6 = 16), the allocation goes to a fresh block, so
  // index becomes 2 and b is blocks[1].
  void* b = PoolAlloc(&pool, 6, "t");  // 10 + 6 reaches the block size: a second block
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.index, 2);
  EXPECT_EQ(b, pool.blocks[1]);
  // A request above blockSize or a negative size is refused with null.
  EXPECT_EQ(PoolAlloc(&pool, 17, "t"), nullptr);
  EXPECT_EQ(PoolAlloc(&pool, -1, "t"), nullptr);
  // A reset to 1 keeps every block, clears block 0 and restarts filling there; later overflow
  // reuses the kept blocks[1] instead of adding blocks[2].
  PoolReset(&pool, 1, "t");
  EXPECT_EQ(pool.index, 1);
  EXPECT_EQ(PoolAlloc(&pool, 4, "t"), pool.blocks[0]);
  EXPECT_EQ(((char*)pool.blocks[0])[0], 0);  // cleared by the reset
  void* again = PoolAlloc(&pool, 12, "t");  // 4 + 12 reaches: the kept second block comes back
  EXPECT_EQ(again, pool.blocks[1]);
  EXPECT_EQ(pool.blocks[2], nullptr);
  PoolFree(&pool, "t");
  EXPECT_EQ(pool.blocks, nullptr);
}

TEST(FormatNameValueTest, QuotedAndPlain) {
  char out[2100];
  // The fourth argument caps the value length ("value" becomes "val"); a blank quote byte writes
  // it unquoted, while '\'' wraps it in quotes.
  FormatNameValue(out, "k", "value", 3, ' ');
  EXPECT_STREQ(out, "k=val;");
  FormatNameValue(out, "k", "v", 10, '\'');
  EXPECT_STREQ(out, "k='v';");
  std::string longValue(2000, 'x');
  FormatNameValue(out, "k", longValue.c_str(), 5000, ' ');
  // Even with a cap of 5000, the 2000-byte value is cut to 1023 bytes: "k=" (2) + 1023 + ";" (1).
  EXPECT_EQ(std::string(out).size(), 2 + 1023 + 1u);
}

}  // namespace

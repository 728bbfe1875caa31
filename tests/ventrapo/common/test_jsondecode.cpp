// The flat JSON decoder and the lookups.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "datalist.h"
#include "datalistfind.h"
#include "jsondecode.h"

namespace {

struct Pair {
  std::string key;
  std::string value;
  int index;  // object index
  int kind = 0;
  bool operator==(const Pair&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pair& p) {
  return os << "(" << p.key << ", " << p.value << ", " << p.index << ", kind " << p.kind << ")";
}

const int kObject = JSONDECODE_KIND_OBJECT;

typedef int (*Decoder)(const char*, DataList*, int*);

std::vector<Pair> Decode(Decoder decode, const std::string& text, int* count) {
  DataList list;
  DataList_Init(&list);
  *count = -99;
  EXPECT_EQ(decode(text.c_str(), &list, count), 0);
  std::vector<Pair> out;
  for (DataListNode* n = list; n != nullptr; n = n->next) {
    EXPECT_EQ(n->str3, nullptr);
    out.push_back({n->str1, n->str2, n->int1, n->kind});
  }
  DataList_Free(&list);
  return out;
}

struct DecodeCase {
  const char* name;
  std::string text;
  std::vector<Pair> pairs;
  int count;
};

const std::string kBatchList =
    "{\"StatusCode\":0,\"List\":[{\"PrnReqID\":\"A1\",\"PrnSts\":\"1\"},"
    "{\"PrnReqID\":\"A2\",\"PrnSts\":\"0\"}]}";

// Shared by both forms of the decoder: ordinary replies come out the same.
const std::vector<DecodeCase> kCommonCases = {
    {"one pair", "{\"StatusCode\":\"0\"}", {{"StatusCode", "0", 0}}, 1},
    {"batch list", kBatchList,
     {{"StatusCode", "0", 0}, {"PrnReqID", "A1", 0}, {"PrnSts", "1", 0}, {"PrnReqID", "A2", 1}, {"PrnSts", "0", 1}},
     3},
    {"comma and brace inside a string", "{\"m\":\"a,b}c]\"}", {{"m", "a,b}c]", 0}}, 1},
    {"blank after colon", "{\"k\": \"v\" , \"n\" :  12 }", {{"k", "v", 0}, {"n", "12", 0}}, 1},
    {"words and numbers as they stand", "{\"t\":true,\"n\":null,\"f\":-1.5e3}",
     {{"t", "true", 0}, {"n", "null", 0}, {"f", "-1.5e3", 0}}, 1},
    // Shift-JIS values whose second bytes are the codes of "\" and "}" (ソ 83 5C, ダ 83 5F is not; 83 7D マ).
    {"sjis trail bytes", "{\"n\":\"\x83\x5C\x83\x7D\",\"m\":\"\x83\x7D\"}", {{"n", "\x83\x5C\x83\x7D", 0}, {"m", "\x83\x7D", 0}}, 1},
    {"sjis trail 5C outside a string", "{\"n\":\x83\x5C,\"m\":\"1\"}", {{"n", "\x83\x5C", 0}, {"m", "1", 0}}, 1},
    {"empty text", "", {}, 0},
    {"no terminator", "{\"a\":\"b\"", {}, 0},
    {"html page", "<html><body>Error 500</body></html>", {}, 0},
    {"unbalanced closers", "}}]],{\"a\":\"1\"}", {{"a", "1", 2}}, 3},
};

TEST(JSonDecodeTest, RepliesFlattenIntoRecords) {
  std::vector<DecodeCase> cases = kCommonCases;
  cases.push_back({"array of plain values", "{\"a\":[\"x\",\"y\"],\"b\":\"z\"}", {{"a", "x", 0}, {"b", "z", 0}}, 1});
  cases.push_back({"empty value", "{\"k\":\"\"}", {{"k", "", 0}}, 1});
  cases.push_back({"escaped quote kept without backslash", "{\"m\":\"say \\\"hi\\\"\"}", {{"m", "say \"hi\"", 0}}, 1});
  cases.push_back({"escapes", "{\"p\":\"a\\/b\\\\c\\nd\\u0041\"}", {{"p", "a/b\\cndu0041", 0}}, 1});
  cases.push_back({"escaped quote then comma in string", "{\"m\":\"x\\\",y\",\"n\":\"2\"}", {{"m", "x\",y", 0}, {"n", "2", 0}}, 1});
  cases.push_back({"blank before colon", "{\"StatusCode\" : \"0\"}", {{"StatusCode", "0", 0}}, 1});
  // A key before an object keeps an empty value, marked: sent, it is never taken for a key not
  // sent, nor for one sent with the empty text.
  cases.push_back({"nested object keeps its key", "{\"a\":{\"b\":\"1\"},\"c\":\"2\"}",
                   {{"a", "", 0, kObject}, {"b", "1", 0}, {"c", "2", 1}}, 2});
  cases.push_back({"keys before empty and nested objects",
                   "[{\"P\":\"A\",\"S\" : {},\"T\":\"1\",\"E\":\"\"},{\"x\":{\"y\": {\"z\":1}}}]",
                   {{"P", "A", 0}, {"S", "", 0, kObject}, {"T", "1", 1}, {"E", "", 1}, {"x", "", 2, kObject},
                    {"y", "", 2, kObject}, {"z", "1", 2}},
                   5});
  cases.push_back({"braces inside strings open nothing", "{\"a\":\"x:{\",\"b\":\"\\\":{\"}",
                   {{"a", "x:{", 0}, {"b", "\":{", 0}}, 1});
  for (const DecodeCase& c : cases) {
    int count = 0;
    EXPECT_EQ(Decode(JSonDecode, c.text, &count), c.pairs) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST(JSonDecodeTest, PooledFormGivesTheSameForOrdinaryReplies) {
  std::vector<DecodeCase> cases = kCommonCases;
  // The pooled form, which nothing calls, still loses a key before an object.
  cases.push_back({"nested object loses its key", "{\"a\":{\"b\":\"1\"},\"c\":\"2\"}", {{"b", "1", 0}, {"c", "2", 1}}, 2});
  for (const DecodeCase& c : cases) {
    int count = 0;
    EXPECT_EQ(Decode(JSonDecodePooled, c.text, &count), c.pairs) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

// In the pooled form only nodes with a non-empty text choose key and value: the empty node that
// every closing quote before a colon leaves would otherwise make every key empty. The price is
// that an empty string value and an array's first value are not recorded there, and it has
// no escapes.
TEST(JSonDecodeTest, PooledFormChoosesFromNonEmptyNodesOnly) {
  int count = 0;
  EXPECT_EQ(Decode(JSonDecodePooled, "{\"a\":\"b\"}", &count), (std::vector<Pair>{{"a", "b", 0}}));
  EXPECT_EQ(Decode(JSonDecodePooled, "{\"k\":\"\"}", &count), (std::vector<Pair>{}));
  // The empty nodes between ":" and "[" break the chain of delimiters: an array's first value is lost.
  EXPECT_EQ(Decode(JSonDecodePooled, "{\"a\":[\"x\",\"y\"],\"b\":\"z\"}", &count), (std::vector<Pair>{{"b", "z", 0}}));
  EXPECT_EQ(Decode(JSonDecodePooled, "{\"m\":\"x\\\"y\",\"n\":\"2\"}", &count).size(), 0u);
}

TEST(JSonDecodeTest, CountMayBeOmittedAndRecordsAppend) {
  DataList list;
  DataList_Init(&list);
  EXPECT_EQ(JSonDecodeList("{\"a\":\"1\"}", &list), 0);
  EXPECT_EQ(JSonDecode("{\"b\":\"2\"}", &list, nullptr), 0);
  ASSERT_NE(DataList_Find(list, "b"), nullptr);
  EXPECT_EQ(DataList_Find(list, "a")->next, DataList_Find(list, "b"));
  DataList_Free(&list);
}

TEST(DataListFindTest, LookupsByKeyAndIndex) {
  DataList list;
  DataList_Init(&list);
  int count = 0;
  ASSERT_EQ(JSonDecode(kBatchList.c_str(), &list, &count), 0);
  // A record without a key is passed over, never compared.
  DataList_Add(&list, 0, nullptr, 0, nullptr, "x", nullptr, nullptr, 1, 0, 0, 0);

  ASSERT_NE(DataList_Find(list, "statuscode"), nullptr);
  EXPECT_STREQ(DataList_Find(list, "STATUSCODE")->str2, "0");
  EXPECT_EQ(DataList_Find(list, "Missing"), nullptr);
  EXPECT_EQ(DataList_Find(nullptr, "StatusCode"), nullptr);

  EXPECT_STREQ(DataList_FindKeyIndex(list, "prnreqid", 1)->str2, "A2");
  EXPECT_STREQ(DataList_FindKeyIndex(list, "PrnReqID", -1)->str2, "A1");
  EXPECT_EQ(DataList_FindKeyIndex(list, "PrnReqID", 2), nullptr);
  EXPECT_EQ(DataList_FindKey(list, "prnsts", 1), DataList_FindKeyIndex(list, "PRNSTS", 1));

  // The callers' walk over a list reply: each object's first record, then its fields from there.
  std::vector<std::string> ids;
  for (int j = 0; j < count; j++) {
    DataListNode* start = DataList_FindIndex(list, j);
    DataListNode* id = DataList_FindFrom(list, "PrnReqID", j, start);
    if (id) ids.push_back(id->str2);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"A1", "A2"}));

  // From a start record nothing before it is found, even when it matches.
  DataListNode* second = DataList_FindKeyIndex(list, "PrnReqID", 1);
  EXPECT_EQ(DataList_FindFrom(list, "StatusCode", -1, second), nullptr);
  EXPECT_EQ(DataList_FindFrom(list, "PrnSts", -1, second)->int1, 1);
  EXPECT_EQ(DataList_FindFrom(nullptr, "PrnSts", -1, nullptr), nullptr);
  EXPECT_EQ(DataList_FindIndex(list, 5), nullptr);
  DataList_Free(&list);
}

// Any bytes at all come back as records or nothing: deep nesting, a lone quote, a lead byte or a
// backslash at the very end, and a long run of delimiters in one piece.
TEST(JSonDecodeTest, HostileTextsEndCleanly) {
  const std::vector<std::string> texts = {
      std::string(100000, '{'), std::string(100000, '['), std::string(100000, ':') + "}",
      "{\"a\":\"b\x83", "{\"a\":\"b\\", "\"", "{\"a\x83\":\"b\"}", std::string("{\"a\":\"\x83\x5C\"}\xFC"),
      std::string(50000, '"') + ",", "{\"k\":\"" + std::string(200000, '\\') + "\"}",
  };
  for (const std::string& t : texts) {
    int count = 0;
    Decode(JSonDecode, t, &count);
    Decode(JSonDecodePooled, t, &count);
  }
  int count = 0;
  EXPECT_EQ(Decode(JSonDecode, std::string(100000, ':') + "}", &count).size(), 0u);
  EXPECT_EQ(count, 1);
}

}  // namespace

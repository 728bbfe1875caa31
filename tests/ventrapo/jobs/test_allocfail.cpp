// Running out of memory at every allocation in turn: each call answers its no-memory result,
// its output stays usable (walkable, terminated) and the tracked balance comes back to zero.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "datalist.h"
#include "exstr.h"
#include "jsondecode.h"
#include "memtrack.h"
#include "reqform.h"
#include "tokenlist.h"

namespace {

// Data holds two records, the second with an escaped quote and backslash in its value; a decode
// that is not made to fail turns the whole reply into five list records.
const char kReply[] =
    "{\"StatusCode\":\"0\",\"Data\":[{\"PrnReqID\":\"R1\",\"PrnName\":\"\x83v\x83\x8a\"},"
    "{\"PrnReqID\":\"R2\",\"Esc\":\"a\\\"b\\\\c\"}]}";

// One call under test: its name labels failures through SCOPED_TRACE, and run is called once with
// mayFail false, then once per allocation with mayFail true.
struct Case {
  const char* name;
  // Runs the call with whatever the heap gives; checks its result and output, frees the output.
  std::function<void(bool mayFail)> run;
};

const Case kCases[] = {
    {"JSonDecode",
     [](bool mayFail) {
       DataList list;
       DataList_Init(&list);
       int objects = -1;
       int rc = JSonDecode(kReply, &list, &objects);
       // -1 is accepted only in a run where an allocation was made to fail.
       EXPECT_TRUE(rc == 0 || (mayFail && rc == -1)) << rc;
       int n = 0;
       for (DataListNode* r = list; r != nullptr; r = r->next, ++n) {
         ASSERT_NE(r->str1, nullptr);
         ASSERT_NE(r->str2, nullptr);
       }
       if (!mayFail) {
         EXPECT_EQ(n, 5);
       }
       // A failed decode must leave the list empty, not half filled, so DataList_Free and the walk
       // above still hold.
       if (rc == -1) {
         EXPECT_EQ(n, 0);
       }
       DataList_Free(&list);
     }},
    {"DataList_Add",
     [](bool mayFail) {
       DataList list;
       DataList_Init(&list);
       int added = 0;
       // Each record keeps a string of this length, so every add asks the heap for a large block.
       std::string big(300000, 'x');
       for (int i = 0; i < 8; ++i) {
         int rc = DataList_Add(&list, 1, nullptr, 0, big.c_str(), "v", "", "", i, 0, 0, 0);
         EXPECT_TRUE(rc == 0 || (mayFail && rc > 0)) << rc;
         if (rc == 0) ++added;
       }
       int n = 0;
       for (DataListNode* r = list; r != nullptr; r = r->next, ++n) ASSERT_EQ(strlen(r->str1), big.size());
       // A failed add, answered with a positive result, leaves no record behind, so the records
       // counted equal the successful adds.
       EXPECT_EQ(n, added);
       DataList_Free(&list);
     }},
    {"TokenList_Split",
     [](bool mayFail) {
       TokenList list;
       TokenList_Init(&list);
       int rc = TokenList_Split(&list, "a, b,\"c d\", e", ",", '"', TOKENLIST_BLANKMERGE);
       int n = 0;
       for (TokenNode* t = list.first; t != nullptr; t = t->next)
         if (t->token != nullptr) ++n;
       if (!mayFail) {
         EXPECT_EQ(n, 4);
       }
       // Even when an allocation fails, the split never answers a negative result.
       EXPECT_GE(rc, 0);
       TokenList_Free(&list);
     }},
    {"ExStr",
     [](bool mayFail) {
       ExStr s;
       ASSERT_NE(s.text, nullptr);
       char* a = s.Set("abc");
       char* b = s.Add(std::string(5000, 'y').c_str());
       char* c = s.Format("%s-%d", "z", 42);
       if (!mayFail) {
         EXPECT_TRUE(a && b && c);
         EXPECT_STREQ(s.text, "z-42");
       }
       ASSERT_NE(s.text, nullptr);
       // 5003 is "abc" plus the 5000 'y' added: the longest text the three calls can leave if
       // Format fails.
       EXPECT_LE(strlen(s.text), 5003u);
     }},
    {"Request form",
     [](bool mayFail) {
       ExStr body;
       int rc = ReqBody_BatPrnList(&body, "user&1", "77");
       EXPECT_TRUE(rc == 0 || (mayFail && rc == REQFORM_NOMEM)) << rc;
       ASSERT_NE(body.text, nullptr);
       if (rc == 0) {
         EXPECT_NE(strstr(body.text, "'JobID':77"), nullptr) << body.text;
       }
     }},
};

// A first run without failure counts the allocations the call makes; then each of them is made to
// fail in a run of its own, so a call with three allocations gets three more runs, failing the
// first, the second and the third.
TEST(AllocationFailure, EveryAllocationOfEachCallFailsInTurn) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_MemCountOn = 1;
    MemCountReset();
    long before = MemAllocCalls();
    c.run(false);
    long calls = MemAllocCalls() - before;
    ASSERT_GT(calls, 0);
    // The counting run must free all it allocated, or the balance checks of the failure runs would
    // mean nothing.
    EXPECT_EQ(g_MemCount.load(), 0);
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE(n);
      MemCountReset();
      MemFailAllocation(n);
      c.run(true);
      MemFailAllocation(0);
      EXPECT_EQ(g_MemCount.load(), 0);
    }
    g_MemCountOn = 0;
  }
}

}  // namespace

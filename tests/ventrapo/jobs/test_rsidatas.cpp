// The print-data store: the room rule, its table of 50 entries and names of 127 characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "batprnlist.h"
#include "debuglog.h"
#include "logtext.h"
#include "memtrack.h"
#include "rsidatas.h"
#include "sharedmem.h"
#include "testsupport.h"

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    SharedMem_Init();
    RSIDatas_Lock();
  }
  void TearDown() override {
    RSIDatas_Unlock();
    SharedMem_Term();
    SetDebugLogFolder("");
  }
  vstest::TempDir dir_;
};

TEST_F(Store, RoomRuleReadsTheCountAndSizeLimits) {
  struct Case {
    int count;
    size_t size;
    int room;
  } cases[] = {
      {0, 0, 1},
      {9, 104857600, 1},
      {10, 0, 0},
      {9, 104857601, 0},
      {11, 0, 0},
      {0, SIZE_MAX, 0},
  };
  for (const auto& c : cases) {
    g_RSIDatasCount = c.count;
    g_RSIDatasSize = c.size;
    EXPECT_EQ(RSIDatas_HasRoom(), c.room) << c.count << " entries, " << c.size << " bytes";
  }
  // The limits are variables of the store, not constants of the rule.
  g_RSIDatasMaxCount = 2;
  g_RSIDatasCount = 2;
  g_RSIDatasSize = 0;
  EXPECT_EQ(RSIDatas_HasRoom(), 0);
  RSIDatas_Init();
  EXPECT_EQ(g_RSIDatasMaxCount, 10);
  EXPECT_EQ(g_RSIDatasMaxSize, 104857600u);
  EXPECT_EQ(RSIDatas_HasRoom(), 1);
}

TEST_F(Store, StoresBase64FindsAndRemovesByName) {
  ASSERT_EQ(RSIDatas_Store("R1", "Man", 3), 0);
  ASSERT_EQ(RSIDatas_Store("R2", "", 0), 0);
  EXPECT_EQ(g_RSIDatasCount, 2);
  EXPECT_EQ(g_RSIDatasSize, 5 + 1u);  // each text and its terminator, nothing more
  char* text = nullptr;
  ASSERT_EQ(RSIDatas_Find("R1", &text), 0);
  EXPECT_STREQ(text, "TWFu");
  ASSERT_EQ(RSIDatas_Find("R2", &text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(RSIDatas[1].BufSize, 1u);
  EXPECT_EQ(RSIDatas_Find("r1", &text), -1);  // names are compared with case

  EXPECT_EQ(RSIDatas_Remove("R1"), 0);
  EXPECT_EQ(RSIDatas_Remove("R1"), -1);
  EXPECT_EQ(RSIDatas_Find("R1", &text), -1);
  EXPECT_EQ(g_RSIDatasCount, 1);
  EXPECT_EQ(g_RSIDatasSize, 1u);
  // The freed first entry is used again first.
  ASSERT_EQ(RSIDatas_Store("R3", "xyzw", 4), 0);
  EXPECT_STREQ(RSIDatas[0].Name, "R3");
  std::string log = vstest::ReadDebugLogUtf8(dir_.path());
  EXPECT_EQ(vstest::CountLines(log, "メモリ上のRSIデータ 個数=2 総容量=10Byte"), 1) << log;

  // Taking an entry frees it as removing does, and hands its buffer over.
  size_t len = 0;
  ASSERT_EQ(RSIDatas_Take("R3", &text, &len), 0);
  EXPECT_EQ(std::string(text, len + 1), std::string("eHl6dw==", 9));
  MemFree(text, "test");
  EXPECT_EQ(RSIDatas_Take("R3", &text, &len), -1);
  EXPECT_EQ(RSIDatas[0].Text, nullptr);
  EXPECT_EQ(g_RSIDatasCount, 1);
  EXPECT_EQ(g_RSIDatasSize, 1u);
}

TEST_F(Store, FiftyEntriesFillTheTableAndFreeAllEmptiesIt) {
  for (int i = 0; i < RSIDATAS_ENTRIES; i++) ASSERT_EQ(RSIDatas_Store(std::to_string(i).c_str(), "ab", 2), 0);
  EXPECT_EQ(RSIDatas_Store("one more", "ab", 2), -1);
  EXPECT_EQ(g_RSIDatasCount, RSIDATAS_ENTRIES);
  char* text;
  EXPECT_EQ(RSIDatas_Find("one more", &text), -1);
  RSIDatas_FreeAll();  // takes the lock itself (the lock is re-entrant)
  EXPECT_EQ(g_RSIDatasCount, 0);
  EXPECT_EQ(g_RSIDatasSize, 0u);
  for (const auto& e : RSIDatas) EXPECT_EQ(e.Text, nullptr);
  EXPECT_EQ(RSIDatas_Find("0", &text), -1);
}

TEST_F(Store, NamesAgreeingInTheirFirst127CharactersAreOneName) {
  std::string a(127, 'n'), b = a + "A", c = a + "B";
  ASSERT_EQ(RSIDatas_Store(b.c_str(), "1", 1), 0);
  EXPECT_EQ(strlen(RSIDatas[0].Name), 127u);
  char* text;
  EXPECT_EQ(RSIDatas_Find(c.c_str(), &text), 0);
  EXPECT_EQ(RSIDatas_Remove(a.c_str()), 0);
}

TEST_F(Store, ResetEmptiesListAndStoreAndRaisesTheGeneration) {
  ASSERT_EQ(RSIDatas_Store("R1", "1", 1), 0);
  RSIDatas_Unlock();  // no code holds both locks: the reset takes each in turn
  SharedMem_Reset();
  SharedMem_Reset();
  RSIDatas_Lock();
  EXPECT_EQ(g_RSIDatasCount, 0);
  char* text;
  EXPECT_EQ(RSIDatas_Find("R1", &text), -1);
  EXPECT_EQ(g_BatPrnListUQID, 2);
}

}  // namespace

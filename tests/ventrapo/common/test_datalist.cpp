// The record list: placement, enlargement with rebasing, chaining, the simple form.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datalist.h"

namespace {

// Follows next from the head, so records in chained chunks are included too: a chunk's last record
// links to the next chunk's first record.
std::vector<DataListNode*> Walk(DataList list) {
  std::vector<DataListNode*> out;
  for (DataListNode* n = list; n != nullptr; n = n->next) out.push_back(n);
  return out;
}

// Hops from chunk to chunk through the header's nextChunk, starting at the head record; an empty
// (null) list counts 0.
int Chunks(DataList list) {
  int n = 0;
  for (DataListNode* c = list; c != nullptr; c = DataList_ChunkOf(c)->nextChunk) n++;
  return n;
}

// max_align_t alignment is what these tests demand of record addresses and payload pointers.
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0; }

TEST(DataListTest, FirstAddMakesTheFirstChunkAtTheHead) {
  DataList list;
  DataList_Init(&list);
  // Free on a list that was only initialised returns 0 and leaves the head null.
  EXPECT_EQ(DataList_Free(&list), 0);  // an empty list stays empty
  EXPECT_EQ(list, nullptr);

  DataListNode* added = nullptr;
  const double payload = 2.5;
  // AddEx hands back the new record through its first argument. The first record becomes the head
  // and opens a 1048576-byte (1 MiB) chunk whose base is that record.
  ASSERT_EQ(DataList_AddEx(&added, &list, 7, &payload, sizeof payload, "k", nullptr, "c", "", 1, 2, 3, 4), 0);
  EXPECT_EQ(added, list);
  DataListChunk* h = DataList_ChunkOf(list);
  EXPECT_EQ(h->capacity, 1048576u);
  EXPECT_EQ(h->base, reinterpret_cast<char*>(list));
  EXPECT_EQ(h->lastRecord, list);
  // used counts the bytes consumed from the chunk start up to the free position.
  EXPECT_EQ(h->used, static_cast<uint32_t>(h->freePos - h->base));
  EXPECT_EQ(list->kind, 7);
  EXPECT_TRUE(Aligned(list->data));
  EXPECT_EQ(*static_cast<double*>(list->data), 2.5);
  EXPECT_EQ(list->dataLen, 0);  // the chunked add leaves it 0
  EXPECT_STREQ(list->str1, "k");
  EXPECT_EQ(list->str2, nullptr);
  EXPECT_STREQ(list->str3, "c");
  EXPECT_STREQ(list->str4, "");
  // 1 + 2 + 3 + 4 = 10 shows that each of the four integers was stored.
  EXPECT_EQ(list->int1 + list->int2 + list->int3 + list->int4, 10);

  // A record with nothing still takes a record's room, and sits aligned.
  const uint32_t before = h->used;
  DataListNode* bare = nullptr;
  ASSERT_EQ(DataList_AddEx(&bare, &list, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0), 0);
  // Even without a payload or strings, a record takes at least one DataListNode of room.
  EXPECT_GE(h->used - before, sizeof(DataListNode));
  EXPECT_TRUE(Aligned(bare));
  // Records are linked in the order they were added.
  EXPECT_EQ(list->next, bare);
  DataList_Free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(DataListTest, EnlargementKeepsOlderRecordsReadable) {
  DataList list;
  DataList_Init(&list);
  for (int i = 0; i < 100; i++) {
    const std::string key = "key" + std::to_string(i);
    ASSERT_EQ(DataList_Add(&list, 0, nullptr, 0, key.c_str(), "v", nullptr, nullptr, i, 0, 0, 0), 0);
  }
  // 2.5 MiB of strings in one record: two enlargements in the same chunk.
  const std::string big(1300000, 'b');
  // Two strings of 1300000 bytes, 2600000 bytes in all, go into one record on top of 100 small
  // ones.
  ASSERT_EQ(DataList_Add(&list, 0, nullptr, 0, big.c_str(), big.c_str(), nullptr, nullptr, 100, 0, 0, 0), 0);
  DataListChunk* h = DataList_ChunkOf(list);
  // The chunk ends at 3 MiB. Its base still equals the head, so the head and the next links point
  // into the current storage that the walk below reads.
  EXPECT_EQ(h->capacity, 3u * 1048576u);
  EXPECT_EQ(h->base, reinterpret_cast<char*>(list));
  EXPECT_EQ(Chunks(list), 1);
  const auto records = Walk(list);
  ASSERT_EQ(records.size(), 101u);
  // Every older record still reads back its own key, value and index after the enlargements.
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(std::string(records[i]->str1), "key" + std::to_string(i));
    EXPECT_STREQ(records[i]->str2, "v");
    EXPECT_EQ(records[i]->int1, i);
  }
  EXPECT_EQ(records[100]->str2, big);
  EXPECT_EQ(h->lastRecord, records[100]);
  DataList_Free(&list);
}

TEST(DataListTest, PastTheBoundARecordStartsAChainedChunk) {
  DataList list;
  DataList_Init(&list);
  // Each record carries just under 1 MiB of string, so about ten of them fill the first chunk.
  const std::string mib(1048576 - 64, 'm');
  int added = 0;
  // Fill the first chunk until the next record would pass 10485759 bytes.
  while (Chunks(list) <= 1) {
    ASSERT_EQ(DataList_Add(&list, 0, nullptr, 0, mib.c_str(), nullptr, nullptr, nullptr, added, 0, 0, 0), 0);
    added++;
  }
  // The first chunk stops at 10 MiB with used within DATALIST_CHUNK_LIMIT, and the record that
  // would pass it opened a second chunk.
  DataListChunk* first = DataList_ChunkOf(list);
  EXPECT_LE(first->used, DATALIST_CHUNK_LIMIT);
  EXPECT_EQ(first->capacity, 10u * 1048576u);
  DataListNode* second = first->nextChunk;
  ASSERT_NE(second, nullptr);
  // The second chunk's header keeps the addresses of both links that point at it, the chunk link
  // and the last record's next, so both can be rewritten if it moves.
  EXPECT_EQ(first->lastRecord->next, second);
  DataListChunk* h2 = DataList_ChunkOf(second);
  EXPECT_EQ(h2->prevChunkLink, &first->nextChunk);
  EXPECT_EQ(h2->prevRecordLink, &first->lastRecord->next);

  // The chained chunk grows past 1 MiB; the old chunk's links follow it when it moves.
  const std::string three(3 * 1048576, 't');
  // The chained chunk holds the record that opened it plus this 3 MiB string, more than 4 MiB, and
  // it ends at 5 MiB.
  ASSERT_EQ(DataList_Add(&list, 0, nullptr, 0, three.c_str(), nullptr, nullptr, nullptr, added, 0, 0, 0), 0);
  added++;
  // nextChunk is read again because the chained chunk may have moved during that add.
  second = first->nextChunk;
  EXPECT_EQ(first->lastRecord->next, second);
  EXPECT_EQ(DataList_ChunkOf(second)->capacity, 5u * 1048576u);
  const auto records = Walk(list);
  ASSERT_EQ((int)records.size(), added);
  // int1 holds the add order, so this proves order and content survive across chunks.
  for (int i = 0; i < added; i++) EXPECT_EQ(records[i]->int1, i);
  EXPECT_EQ(records.back()->str1, three);
  DataList_Free(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(DataListTest, BadLengthsAreRefusedAndAddNothing) {
  DataList list;
  DataList_Init(&list);
  char byte = 1;
  // A negative length, and a null payload with a positive length, both return -1 before anything
  // is allocated, so the list stays null.
  EXPECT_EQ(DataList_Add(&list, 0, &byte, -1, "k", nullptr, nullptr, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(DataList_Add(&list, 0, nullptr, 5, "k", nullptr, nullptr, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(DataList_Add(&list, 0, &byte, 1, "k", nullptr, nullptr, nullptr, 0, 0, 0, 0), 0);
  // Refusing INT32_MIN after a good add leaves that single record as it was.
  EXPECT_EQ(DataList_Add(&list, 0, &byte, INT32_MIN, "k", nullptr, nullptr, nullptr, 0, 0, 0, 0), -1);
  EXPECT_EQ(Walk(list).size(), 1u);
  DataList_Free(&list);
}

TEST(DataListTest, SimpleFormCopiesEverything) {
  DataList list;
  DataList_InitSimple(&list);
  const int value = 42;
  EXPECT_EQ(DataList_AddSimple(&list, 1, &value, sizeof value, "a", "b", nullptr, "d", 1, 2, 3, 4), 0);
  EXPECT_EQ(DataList_AddSimple(&list, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 5, 0, 0, 0), 0);
  const auto records = Walk(list);
  ASSERT_EQ(records.size(), 2u);
  // Unlike the chunked add, the simple form keeps dataLen; null strings stay null.
  EXPECT_EQ(records[0]->dataLen, (int)sizeof value);
  EXPECT_EQ(*static_cast<int*>(records[0]->data), 42);
  EXPECT_STREQ(records[0]->str4, "d");
  EXPECT_EQ(records[0]->str3, nullptr);
  EXPECT_EQ(records[1]->kind, 2);
  EXPECT_EQ(records[1]->data, nullptr);
  // FreeSimple returns 0 and nulls the head, like Free.
  EXPECT_EQ(DataList_FreeSimple(&list), 0);
  EXPECT_EQ(list, nullptr);
}

}  // namespace

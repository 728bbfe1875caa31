// The list-view model: Win32 semantics of columns, rows and styles, and calls from many threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "listview.h"

namespace {

HWND Parent(int n) { return reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + n)); }

LVCOLUMNA Column(const char* title, int fmt, int cx) {
  LVCOLUMNA c = {};
  c.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
  c.fmt = fmt;
  c.cx = cx;
  c.pszText = const_cast<char*>(title);
  return c;
}

int AddRow(HWND lv, int at, const char* text, LPARAM data) {
  LVITEMA item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = at;
  item.pszText = const_cast<char*>(text);
  item.lParam = data;
  return ListView_InsertItem(lv, &item);
}

TEST(ListViewTest, ColumnsRowsAndStylesFollowWin32) {
  HWND lv = plat::CreateListView(Parent(1), 10);
  EXPECT_EQ(plat::CreateListView(Parent(1), 10), lv);  // one per dialog item
  EXPECT_EQ(plat::FindListView(Parent(1), 10), lv);
  EXPECT_EQ(plat::FindListView(Parent(1), 11), nullptr);

  LVCOLUMNA a = Column("A", LVCFMT_LEFT, 50), c = Column("C", LVCFMT_RIGHT, 70), b = Column("B", LVCFMT_LEFT, 60);
  EXPECT_EQ(ListView_InsertColumn(lv, 0, &a), 0);
  EXPECT_EQ(ListView_InsertColumn(lv, 9, &c), 1);  // past the end: appended
  EXPECT_EQ(AddRow(lv, 0, "r0", 5), 0);
  EXPECT_TRUE(ListView_SetItemText(lv, 0, 1, "c0"));
  EXPECT_FALSE(ListView_SetItemText(lv, 0, 2, "none"));  // no such column
  EXPECT_FALSE(ListView_SetItemText(lv, 3, 0, "none"));  // no such row
  // A column put in between moves the sub-items behind it.
  EXPECT_EQ(ListView_InsertColumn(lv, 1, &b), 1);
  EXPECT_EQ(AddRow(lv, 0, "top", 6), 0);
  EXPECT_EQ(AddRow(lv, 99, "end", 7), 2);
  EXPECT_EQ(ListView_GetItemCount(lv), 3);

  EXPECT_TRUE(ListView_SetColumnWidth(lv, 2, LVSCW_AUTOSIZE));
  EXPECT_EQ(ListView_GetColumnWidth(lv, 2), 70);  // the request is recorded, the width kept
  EXPECT_FALSE(ListView_SetColumnWidth(lv, 5, 10));
  EXPECT_EQ(ListView_SetExtendedListViewStyleEx(lv, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES), 0u);
  EXPECT_EQ(ListView_SetExtendedListViewStyleEx(lv, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT), LVS_EX_GRIDLINES);
  EXPECT_EQ(ListView_SetExtendedListViewStyleEx(lv, LVS_EX_GRIDLINES, 0), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

  plat::ListViewState s;
  ASSERT_TRUE(plat::GetListViewState(lv, &s));
  ASSERT_EQ(s.columns.size(), 3u);
  EXPECT_EQ(s.columns[1].title, "B");
  EXPECT_EQ(s.columns[2].format, LVCFMT_RIGHT);
  EXPECT_EQ(s.columns[2].autoSize, LVSCW_AUTOSIZE);
  EXPECT_EQ(s.rows[1].texts, (std::vector<std::string>{"r0", "", "c0"}));
  EXPECT_EQ(s.rows[1].data, 5);
  EXPECT_EQ(s.rows[2].data, 7);
  EXPECT_EQ(s.extendedStyle, LVS_EX_FULLROWSELECT);

  EXPECT_TRUE(ListView_DeleteColumn(lv, 1));
  EXPECT_FALSE(ListView_DeleteColumn(lv, 7));
  ASSERT_TRUE(plat::GetListViewState(lv, &s));
  EXPECT_EQ(s.rows[1].texts, (std::vector<std::string>{"r0", "c0"}));
  EXPECT_TRUE(ListView_DeleteAllItems(lv));
  EXPECT_EQ(ListView_GetItemCount(lv), 0);

  // After it is gone, its handle does nothing.
  plat::DestroyListView(lv);
  EXPECT_FALSE(plat::GetListViewState(lv, &s));
  EXPECT_EQ(AddRow(lv, 0, "x", 0), -1);
  EXPECT_EQ(ListView_InsertColumn(lv, 0, &a), -1);
  EXPECT_EQ(ListView_GetItemCount(nullptr), 0);
}

// Cells measured one pixel a byte: a double-byte character is two pixels wide, "…" too.
TEST(ListViewTest, CellTooLongForItsRoomEndsInAnEllipsis) {
  const auto bytes = [](const std::string& s) { return double(s.size()); };
  const std::string kA = "\x82\xa0", kI = "\x82\xa2", kU = "\x82\xa4";  // あ い う
  const std::string kEllipsis = "\x81\x63";
  struct Case {
    std::string text;
    double room;
    std::string shown;
  } cases[] = {
      {"abcd", 4, "abcd"},                       // fits exactly: left whole
      {"abcdef", 5, "abc" + kEllipsis},          // the longest head that fits with "…"
      {kA + kI + kU, 5, kA + kEllipsis},         // never half a double-byte character
      {"a" + kA + kI, 4, "a" + kEllipsis},       // nor when the head is odd
      {"abc", 1, kEllipsis},                     // no room even for "…": the ellipsis alone
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.room));
    EXPECT_EQ(plat::ListViewCellText(c.text, c.room, bytes), c.shown);
  }
}

TEST(ListViewTest, ManyThreadsOneListView) {
  HWND lv = plat::CreateListView(Parent(2), 20);
  LVCOLUMNA a = Column("A", LVCFMT_LEFT, 50), b = Column("B", LVCFMT_LEFT, 50);
  ListView_InsertColumn(lv, 0, &a);
  ListView_InsertColumn(lv, 1, &b);
  const int kThreads = 8, kRows = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([lv, t] {
      for (int i = 0; i < kRows; i++) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        const int row = AddRow(lv, 0, text.c_str(), t);
        ListView_SetItemText(lv, row, 1, text.c_str());
        ListView_SetColumnWidth(lv, i % 2, i);
        if (i % 50 == 0) {
          plat::ListViewState s;
          EXPECT_TRUE(plat::GetListViewState(lv, &s));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  plat::ListViewState s;
  ASSERT_TRUE(plat::GetListViewState(lv, &s));
  EXPECT_EQ(s.rows.size(), static_cast<size_t>(kThreads * kRows));
  for (const auto& row : s.rows) EXPECT_EQ(row.texts.size(), 2u);
  plat::DestroyListView(lv);
}

}  // namespace

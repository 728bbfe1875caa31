// Line input, parameter files and the XOR check value.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datalist.h"
#include "lineinput.h"
#include "memtrack.h"
#include "paramfile.h"
#include "testsupport.h"
#include "windows.h"
#include "winmessage.h"

namespace {

enum Form { kByte, kGrow, kBuffered };

// Every line of the file as (text, result), up to and including the first result that is not 1.
std::vector<std::pair<std::string, int>> ReadLines(const std::string& path, Form form, DWORD bufSize = 7) {
  std::vector<std::pair<std::string, int>> lines;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  char* line = nullptr;
  std::vector<char> buf(bufSize);
  DWORD count = 0, pos = 0;
  for (;;) {
    int r = form == kByte   ? LineInput(h, &line)
            : form == kGrow ? LineInputGrow(h, &line)
                            : LineInputBuffered(h, &line, buf.data(), bufSize, &count, &pos);
    lines.emplace_back(line, r);
    if (r != 1) break;
  }
  MemFree(line, "test");
  CloseHandle(h);
  return lines;
}

TEST(LineInput, ThreeFormsReadTheSameLines) {
  vstest::TempDir d;
  const std::string longLine(3000, 'x');  // several growth steps and buffer refills
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, int>> lines;
  } cases[] = {
      {"a\r\r\nb", {{"a", 1}, {"b", 0}}},
      {"one\ntwo\r\n", {{"one", 1}, {"two", 1}, {"", 0}}},
      {"", {{"", 0}}},
      {"\n\n", {{"", 1}, {"", 1}, {"", 0}}},
      {longLine + "\nend", {{longLine, 1}, {"end", 0}}},
  };
  for (const Case& c : cases) {
    vstest::WriteFile(d.file("f"), c.bytes);
    for (Form f : {kByte, kGrow, kBuffered}) {
      SCOPED_TRACE(testing::Message() << "form " << f << " of " << c.bytes.substr(0, 12));
      EXPECT_EQ(ReadLines(d.file("f"), f), c.lines);
    }
  }
}

TEST(LineInput, ALineThatCannotGrowIsAnError) {
  vstest::TempDir d;
  vstest::WriteFile(d.file("f"), std::string(2500, 'y') + "\n");
  HANDLE h = CreateFileA(d.file("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char* line = nullptr;
  MemFailAllocation(3);  // the start, one step of 1024, then no more
  EXPECT_EQ(LineInputGrow(h, &line), -1);
  MemFailAllocation(0);
  EXPECT_EQ(std::string(line), std::string(2047, 'y'));
  MemFree(line, "test");
  line = nullptr;
  MemFailAllocation(3);  // one byte per character: "ab" and no room for the third
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  EXPECT_EQ(LineInput(h, &line), -1);
  MemFailAllocation(0);
  EXPECT_STREQ(line, "y");
  MemFree(line, "test");
  CloseHandle(h);
}

struct Record {
  std::string s[4];
  int i[4];
  bool operator==(const Record& o) const {
    for (int k = 0; k < 4; ++k)
      if (s[k] != o.s[k] || i[k] != o.i[k]) return false;
    return true;
  }
};

std::vector<Record> Read(const std::string& path, int* result) {
  DataList list;
  DataList_Init(&list);
  *result = ReadParamFile(path.c_str(), &list);
  std::vector<Record> out;
  for (DataListNode* n = list; n != nullptr; n = n->next) {
    if (n->kind != 0) continue;  // the chunk's own first record
    out.push_back({{n->str1, n->str2, n->str3, n->str4}, {n->int1, n->int2, n->int3, n->int4}});
  }
  DataList_Free(&list);
  return out;
}

TEST(ParamFile, WrittenBlockReadsBack) {
  vstest::TempDir d;
  std::string f = d.file("p.txt");
  ASSERT_EQ(WriteParamFile(f.c_str(), "a b", "", "x=y;z", "\x93\xfa\x96\x7b", 1, -2, 0, 2147483647), 0);
  EXPECT_EQ(vstest::ReadFile(f),
            "Version=1.0.0\r\nDataStart\r\nparam1=\"a b\"\r\nparam2=\"\"\r\nparam3=\"x=y;z\"\r\n"
            "param4=\"\x93\xfa\x96\x7b\"\r\niparam1=1\r\niparam2=-2\r\niparam3=0\r\n"
            "iparam4=2147483647\r\nDataEnd\r\n");
  int r = -1;
  std::vector<Record> recs = Read(f, &r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0], (Record{{"a b", "", "x=y;z", "\x93\xfa\x96\x7b"}, {1, -2, 0, 2147483647}}));
}

TEST(ParamFile, ReaderTakesBlocksAsPeopleWriteThem) {
  vstest::TempDir d;
  std::string f = d.file("p.txt");
  vstest::WriteFile(f,
                    "version = 9\n"
                    "datastart\n"
                    "PARAM2 = \"x y\"\n"
                    "\tiparam3\t=\t42 extra\n"
                    "unknown=1\n"
                    "DataEnd\n"
                    "DataStart\n"
                    "param1=lost\n"  // its block never ends
                    "DataStart\r\n"
                    "param1=\"second\"\r\n"
                    "DataEnd");  // a last line without a line feed
  int r = -1;
  std::vector<Record> recs = Read(f, &r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0], (Record{{"", "x y", "", ""}, {0, 0, 42, 0}}));
  EXPECT_EQ(recs[1], (Record{{"second", "", "", ""}, {0, 0, 0, 0}}));
}

TEST(ParamFile, Failures) {
  vstest::TempDir d;
  int r = 0;
  EXPECT_TRUE(Read(d.file("none"), &r).empty());
  EXPECT_EQ(r, 1);

  // A value that could not be read back as written is refused, and nothing is written.
  for (const char* bad : {"say \"hi\"", "two\r\nlines", "cut\nhere", "cr\r"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(WriteParamFile(d.file("bad").c_str(), "ok", "ok", bad, "ok", 0, 0, 0, 0), 2);
    EXPECT_FALSE(vstest::Exists(d.file("bad")));
  }

  // Twelve attempts with pauses of the layer's clock, then failure.
  vstest::FastClock fast(200);
  DWORD start = GetTickCount();
  EXPECT_EQ(WriteParamFile(d.file("no/folder/p").c_str(), "", "", "", "", 0, 0, 0, 0), 1);
  EXPECT_GE(GetTickCount() - start, 11u * 500u);

  // Memory that ran out is no success.
  vstest::WriteFile(d.file("p"), "DataStart\nparam1=\"v\"\nDataEnd\n");
  MemFailAllocation(1);
  Read(d.file("p"), &r);
  MemFailAllocation(0);
  EXPECT_EQ(r, 2);
  MemFailAllocation(2);  // the text's first buffer comes, its formatted one does not
  EXPECT_EQ(WriteParamFile(d.file("q").c_str(), "", "", "", "", 0, 0, 0, 0), 3);
  MemFailAllocation(0);
}

// The reader lets a window of its thread go on answering every fourth line.
int g_delivered = 0;
LRESULT CountingProc(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER + 7) ++g_delivered;
  return 1;
}

TEST(ParamFile, ReaderPumpsTheThreadsMessages) {
  vstest::TempDir d;
  vstest::FastClock fast(50);
  HWND w = CreateWindowExA(0, "Plain", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc));
  g_delivered = 0;
  for (int i = 0; i < 3; ++i) PostMessageA(w, WM_USER + 7, 0, 0);
  vstest::WriteFile(d.file("p"), "DataStart\nparam1=\"a\"\nparam2=\"b\"\nparam3=\"c\"\nparam4=\"d\"\n"
                                 "iparam1=1\niparam2=2\niparam3=3\nDataEnd\n");  // 9 lines
  int r = -1;
  EXPECT_EQ(Read(d.file("p"), &r).size(), 1u);
  EXPECT_EQ(g_delivered, 2);
  DestroyWindow(w);
}

TEST(XorSum16, Words) {
  const unsigned char a[] = {0x80, 0x00};
  const unsigned char b[] = {1, 2, 3};
  const unsigned char c[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(XorSum16(a, 2), 0xFF80);
  EXPECT_EQ(XorSum16(b, 3), 0x0202);
  EXPECT_EQ(XorSum16(c, 4), 0);
  EXPECT_EQ(XorSum16(c, 1), 0xFFFF);  // -1 paired with 0
  EXPECT_EQ(XorSum16(b, 0), 0);
}

}  // namespace

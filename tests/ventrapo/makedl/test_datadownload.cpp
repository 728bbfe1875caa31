// The print data download stage: the request and what it stores, its retries while no body
// comes, the room wait against the store's bounds, the stop request in each of its waits, and
// both stages running together.
#include "memtrack.h"
#include "stage_fixture.h"

namespace makedl {
namespace {

std::string Stored(const char* id) {
  RSIDatas_Lock();
  char* text = nullptr;
  std::string out = RSIDatas_Find(id, &text) == 0 ? std::string(text) : std::string("<none>");
  RSIDatas_Unlock();
  return out;
}

size_t StoredSize(const char* id) {
  size_t size = 0;
  RSIDatas_Lock();
  for (const RSIData& e : RSIDatas)
    if (e.Text != nullptr && strcmp(e.Name, id) == 0) size = e.BufSize;
  RSIDatas_Unlock();
  return size;
}

void Fill(int entries, const char* prefix) {
  RSIDatas_Lock();
  for (int i = 0; i < entries; i++) {
    std::string name = prefix + std::to_string(i);
    ASSERT_EQ(RSIDatas_Store(name.c_str(), "x", 1), 0);
  }
  RSIDatas_Unlock();
}

TEST_F(StageTest, DownloadKeepsTheReplyAsBase64) {
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}, {"PrnReqID": "B", "data": "12345"},
                     {"PrnReqID": "E500"}],
            "replies": [{"match": {"prog": "UTL805310", "PrnReqID": "E500"}, "status": 500, "body": "busy"}]})");
  Add({"A", "", "", 1, "/rsi/A.rsi"});
  Add({"B", "", "", 1});
  Add({"E500", "", "", 1});
  RunDownload();

  struct Case {
    const char* id;
    const char* base64;
    int bytes;
  } cases[] = {{"A", "JVBERi1B", 6}, {"B", "MTIzNDU=", 5}, {"E500", "YnVzeQ==", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BatPrnJob j = Job(c.id);
    EXPECT_EQ(j.ErrCode, 0);  // an error page is kept like data: the print stage fails it
    EXPECT_EQ(j.DataLoadState, 4);
    EXPECT_EQ(j.DataBytes, c.bytes);
    EXPECT_NE(j.LoadEnd.wYear, 0);
    EXPECT_EQ(Stored(c.id), c.base64);
    EXPECT_EQ(StoredSize(c.id), strlen(c.base64) + 1);  // the text and its terminator
    EXPECT_EQ(Requests("UTL805310", c.id).size(), 1u);
  }
  auto a = Requests("UTL805310", "A");
  EXPECT_EQ(a[0].path, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(a[0].rawBody, "userid=u1&param={'ProgID':'UTL805310','RequestVersion':'0100','FilePath':'/rsi/A.rsi',"
                          "'PrnReqID':'A' }&checksum=" + Checksum());
  EXPECT_EQ(Requests("UTL805310", "B")[0].Param("FilePath"), "");
  EXPECT_EQ(vstest::CountLines(Log(), "ダウンロード終了=5Byte"), 1);
  EXPECT_EQ(vstest::CountLines(Log(), "DataDownloadスレッド 作成するデータもなく、ダウンロードするデータもない為終了"), 1);
}

TEST_F(StageTest, DownloadRetriesWhileNoBodyComes) {
  struct Case {
    int count;
    const char* rule;  // answers of the download, before the data
    int attempts;
    bool stored;
  } cases[] = {
      {6, R"({"match": {"prog": "UTL805310"}, "times": 3, "status": 404, "body": ""})", 4, true},
      {6, R"({"match": {"prog": "UTL805310"}, "status": 404, "body": ""})", 6, false},
      {6, R"({"match": {"prog": "UTL805310"}, "cut_at": 3})", 6, false},  // half a document is none
      {0, R"({"match": {"prog": "UTL805310"}, "status": 404, "body": ""})", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    SharedMem_Reset();
    ThreadSlot_Reset(kLoadSlot);
    sims_.clear();
    Serve(std::string(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}], "replies": [)") + c.rule + "]}");
    g_PollingRetryCount = c.count;
    Add({"A", "", "", 1});
    RunDownload();

    BatPrnJob j = Job("A");
    EXPECT_EQ(j.ErrCode, 0);  // no data: the print stage fails the job
    EXPECT_EQ(j.DataLoadState, 4);
    EXPECT_EQ(Requests("UTL805310").size(), (size_t)c.attempts);
    EXPECT_EQ(Stored("A"), c.stored ? "JVBERi1B" : "<none>");
    // PollingRetryWaitTime (the fixture's second) between attempts, on the layer's clock.
    EXPECT_GE(g_ThreadSlots[kLoadSlot].ElapsedTime, (c.attempts - 1) * 1000);
  }
}

TEST_F(StageTest, DownloadWaitsForRoomInTheStore) {
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}]})");
  Fill(10, "held");  // the store's entry bound
  Add({"A", "", "", 1});
  ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
  ASSERT_TRUE(WaitFor([] { return Job("A").DataLoadState == 1; }));
  Sleep(2000);  // layer time: the print stage takes its time
  EXPECT_TRUE(Requests("UTL805310").empty());
  RSIDatas_Lock();
  ASSERT_EQ(RSIDatas_Remove("held0"), 0);
  RSIDatas_Unlock();
  ASSERT_TRUE(WaitEnded(kLoadSlot));

  BatPrnJob j = Job("A");
  EXPECT_EQ(j.ErrCode, 0);
  EXPECT_EQ(j.DataLoadState, 4);
  EXPECT_GE(j.LoadWaitMs, 2000);
  EXPECT_EQ(Stored("A"), "JVBERi1B");
  EXPECT_EQ(g_RSIDatasCount, 10);
}

// The size bound is a room rule tested before each download, not a cap on one document: a text
// that brings the store to the bound exactly leaves room for the next job; one a few bytes past
// it is stored all the same (the store had room) and holds the next download back until the
// print stage has taken it.
TEST_F(StageTest, ADocumentAtOrPastTheSizeBoundIsStoredAndTheNextWaitsOnlyPastIt) {
  const struct {
    int bytes;  // 75 bytes: 100 characters of text and the terminator, the bound exactly
    bool nextWaits;
  } cases[] = {{75, false}, {76, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    SharedMem_Reset();
    ThreadSlot_Reset(kLoadSlot);
    sims_.clear();
    g_RSIDatasMaxSize = 101;
    Serve(R"({"jobs": [{"PrnReqID": "A", "data": ")" + std::string(c.bytes, 'x') +
          R"("}, {"PrnReqID": "B", "data": "%PDF-B"}]})");
    Add({"A", "", "", 1});
    Add({"B", "", "", 1});
    ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
    if (c.nextWaits) {
      ASSERT_TRUE(WaitFor([] { return Job("B").DataLoadState == 1 && Stored("A") != "<none>"; }));
      Sleep(2000);  // layer time: the print stage takes its time
      EXPECT_TRUE(Requests("UTL805310", "B").empty());
      RSIDatas_Lock();
      ASSERT_EQ(RSIDatas_Remove("A"), 0);
      RSIDatas_Unlock();
    }
    ASSERT_TRUE(WaitEnded(kLoadSlot));
    EXPECT_EQ(StoredSize("B"), 9u);
    EXPECT_EQ(Job("A").DataBytes, c.bytes);
    for (const char* id : {"A", "B"}) {
      EXPECT_EQ(Job(id).ErrCode, 0);
      EXPECT_EQ(Job(id).DataLoadState, 4);
    }
    if (c.nextWaits) {
      EXPECT_GE(Job("B").LoadWaitMs, 2000);
    } else {
      EXPECT_EQ(StoredSize("A"), 101u);
      EXPECT_EQ(g_RSIDatasSize, 110u);
    }
  }
}

// A document the store cannot hold while it holds nothing else would wait for memory that no
// print gives back: its job fails with 23 at once and the download goes on with the next.
TEST_F(StageTest, ADocumentTheStoreCannotHoldFailsItsJobAndTheNextGoesOn) {
  const std::string big(240000, 'x');  // received in 240001 bytes, stored in 320001
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": ")" + big +
        R"("}, {"PrnReqID": "B", "data": "%PDF-B"}]})");
  Add({"A", "", "", 1});
  Add({"B", "", "", 1});
  struct HeapLimit {
    HeapLimit() { MemFailAbove(300000); }
    ~HeapLimit() { MemFailAbove(0); }
  } limit;
  RunDownload();

  BatPrnJob a = Job("A");
  EXPECT_EQ(a.ErrCode, 23);
  EXPECT_EQ(a.DataLoadState, 4);
  EXPECT_EQ(a.DataBytes, 240000);
  EXPECT_EQ(Stored("A"), "<none>");
  EXPECT_EQ(Requests("UTL805310", "A").size(), 1u);  // not fetched again: it would not fit again
  EXPECT_EQ(Job("B").ErrCode, 0);
  EXPECT_EQ(Stored("B"), "JVBERi1C");
  EXPECT_EQ(vstest::CountLines(Log(), "印刷データを保持するメモリが確保できません 240000Byte PrnReqID=A"), 1);
}

TEST_F(StageTest, StopWhileWaitingForRoomFailsTheJobWith32) {
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}, {"PrnReqID": "B", "data": "%PDF-B"}]})");
  Fill(10, "held");
  Add({"A", "", "", 1});
  Add({"B", "", "", 1});
  ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
  ASSERT_TRUE(WaitFor([] { return Job("A").DataLoadState == 1; }));
  g_ThreadSlots[kLoadSlot].StopRequest = 1;
  ASSERT_TRUE(WaitEnded(kLoadSlot));

  BatPrnJob a = Job("A");
  EXPECT_EQ(a.ErrCode, 32);  // failed: the result stage reports it
  EXPECT_EQ(a.DataLoadState, 4);
  EXPECT_EQ(Job("B").DataLoadState, 0);
  EXPECT_TRUE(Requests("UTL805310").empty());
  EXPECT_EQ(vstest::CountLines(Log(), "DataDownloadスレッド RSIDatas空き待ち処理 終了指示の為、終了"), 1);
}

TEST_F(StageTest, StopWhileTheDataWaitsToBeStoredGivesTheRunnersCode) {
  // The sub-thread must see the cancel within the runner's grace of ten seconds (a real second
  // on the fixture's clock).
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}]})");
  g_RSIDatasMaxCount = 100;  // room by the rule, but every one of the 50 entries in use
  Fill(RSIDATAS_ENTRIES, "held");
  Add({"A", "", "", 1});
  ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
  ASSERT_TRUE(WaitFor([&] { return Requests("UTL805310").size() == 1; }));
  g_ThreadSlots[kLoadSlot].StopRequest = 1;
  ASSERT_TRUE(WaitEnded(kLoadSlot));

  BatPrnJob a = Job("A");
  EXPECT_EQ(a.ErrCode, -9);  // ended by itself after the cancel
  EXPECT_EQ(a.DataLoadState, 4);
  EXPECT_EQ(a.DataBytes, 6);  // what the sub-thread wrote before its end is kept
  EXPECT_EQ(Stored("A"), "<none>");
  EXPECT_EQ(vstest::CountLines(Log(), "DataDownloadサブスレッド実行終了 res=-9 エラーコード=-9"), 1);
}

TEST_F(StageTest, StopDuringTheExchangeEndsTheDownloadByForce) {
  Serve(R"({"jobs": [{"PrnReqID": "A", "data": "%PDF-A"}],
            "replies": [{"match": {"prog": "UTL805310"}, "delay_ms": 100000}]})");
  Add({"A", "", "", 1});
  ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
  ASSERT_TRUE(WaitFor([&] { return Requests("UTL805310").size() == 1; }));
  g_ThreadSlots[kLoadSlot].StopRequest = 1;
  ASSERT_TRUE(WaitEnded(kLoadSlot));

  BatPrnJob a = Job("A");
  EXPECT_EQ(a.ErrCode, -10);
  EXPECT_EQ(a.DataLoadState, 4);
  // The job as it was before the forced run: the sub-thread had stamped its own copy's start.
  EXPECT_EQ(a.LoadStart.wYear, 0);
  EXPECT_EQ(Stored("A"), "<none>");
  EXPECT_EQ(vstest::CountLines(Log(), "DataDownloadサブスレッド強制終了"), 1);
}

TEST_F(StageTest, BothStagesTogetherEndEveryJobOnce) {
  auto& main = Serve(R"({
    "jobs": [
      {"PrnReqID": "OK1", "data": "d1"},
      {"PrnReqID": "POLL", "make": {"status": "-4"}, "data": "d2"},
      {"PrnReqID": "HAVE", "data": "d3"},
      {"PrnReqID": "BAD", "make": {"status": "-2"}, "data": "d4"},
      {"PrnReqID": "DONE", "make": {"status": "-6"}, "data": "d5"},
      {"PrnReqID": "HTML", "data": "d6"},
      {"PrnReqID": "OK2", "data": "d7"}
    ],
    "replies": [
      {"match": {"prog": "UTL805220", "PrnReqID": "POLL"}, "times": 2, "json": {"StatusCode": "0"}},
      {"match": {"prog": "Batch.action", "printid": "HTML"}, "body": "<html>"},
      {"match": {"prog": "Batch.action", "printid": "OK2"}, "delay_ms": 30000}
    ]})");
  for (const char* id : {"OK1", "POLL", "BAD", "DONE", "HTML", "OK2"}) Add({id});
  Add({"HAVE", "/have/HAVE.rsi"});
  ASSERT_EQ(Make_ThreadDataDownload(kLoadSlot), 0);
  ASSERT_EQ(Make_ThreadDataMake(kMakeSlot), 0);
  ASSERT_TRUE(WaitEnded(kMakeSlot));
  ASSERT_TRUE(WaitEnded(kLoadSlot));

  struct Case {
    const char* id;
    int errCode;
    bool downloaded;
  } cases[] = {{"OK1", 0, true},     {"POLL", 0, true},  {"HAVE", 0, true},  {"BAD", 173, false},
               {"DONE", 0, false},   {"HTML", 0, true},  {"OK2", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BatPrnJob j = Job(c.id);
    EXPECT_EQ(j.ErrCode, c.errCode);
    EXPECT_EQ(j.DataMakeState, 4);
    EXPECT_EQ(j.DataLoadState, (c.downloaded || strcmp(c.id, "DONE") == 0) ? 4 : 0);
    EXPECT_EQ(Stored(c.id) != "<none>", c.downloaded);
    EXPECT_EQ(Requests("UTL805310", c.id).size(), c.downloaded ? 1u : 0u);
  }
  EXPECT_EQ(Requests("UTL805310", "HAVE")[0].Param("FilePath"), "/have/HAVE.rsi");
  EXPECT_EQ(g_RSIDatasCount, 5);
  // The download stage waited for the slow creation of OK2 instead of ending before it.
  EXPECT_EQ(main.Requests().back().prog, "UTL805310");
}

}  // namespace
}  // namespace makedl

// The job list: records of the record list, each carrying one BatPrnJob, under one lock.
//
// References handed out by the queries are record addresses. Records are added only before the
// stage threads start and removed only by a reset, so an address stays good for one generation;
// Read and Write still make sure that the address is a record of the current list before they
// touch it, so a stale or foreign reference is refused instead of written through.
#include "batprnlist.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "debuglog.h"

DataList g_BatPrnList = nullptr;
CRITICAL_SECTION g_BatPrnListLock;
int32_t g_BatPrnListUQID = 0;

namespace {

BatPrnJob* JobOf(DataListNode* rec) { return static_cast<BatPrnJob*>(rec->data); }

// The codes of a job whose stage was cut short by a cancel ("処理を中断しました" and the forced
// end): such a job was not finished by any stage.
bool CutShort(int32_t code) { return code == -9 || code == -10 || code == 32; }

bool Matches(int kind, const BatPrnJob* j, int32_t** claimWord) {
  *claimWord = nullptr;
  switch (kind) {
    case BATPRN_FIND_MAKE:
      *claimWord = const_cast<int32_t*>(&j->DataMakeState);
      return j->ErrCode == 0 && j->DataMakeState == BATPRN_STATE_WAIT;
    case BATPRN_FIND_LOAD:
      *claimWord = const_cast<int32_t*>(&j->DataLoadState);
      return j->ErrCode == 0 && j->DataMakeState == BATPRN_STATE_DONE && j->DataLoadState == BATPRN_STATE_WAIT;
    case BATPRN_FIND_PRINT:
      *claimWord = const_cast<int32_t*>(&j->PrintState);
      return j->ErrCode == 0 && j->DataLoadState == BATPRN_STATE_DONE && j->PrintState == BATPRN_STATE_WAIT;
    case BATPRN_FIND_MAKE_OR_LOAD:
      return j->ErrCode == 0 && (j->DataMakeState == BATPRN_STATE_WAIT || j->DataLoadState == BATPRN_STATE_WAIT);
    case BATPRN_FIND_LOAD_OR_PRINT:
      return j->ErrCode == 0 && j->DataMakeState == BATPRN_STATE_DONE &&
             (j->DataLoadState == BATPRN_STATE_WAIT || j->PrintState == BATPRN_STATE_WAIT);
    case BATPRN_FIND_RESULT:
      *claimWord = const_cast<int32_t*>(&j->ResSendState);
      return j->ResSendState == BATPRN_STATE_WAIT && (j->ErrCode != 0 || j->PrintState == BATPRN_STATE_DONE);
    case BATPRN_FIND_RESULT_FINISHED:
      *claimWord = const_cast<int32_t*>(&j->ResSendState);
      return j->ResSendState == BATPRN_STATE_WAIT && (j->ErrCode != 0 || j->PrintState == BATPRN_STATE_DONE) &&
             !CutShort(j->ErrCode);
    case BATPRN_FIND_UNREPORTED:
      return j->ResSendState == BATPRN_STATE_WAIT;
    case BATPRN_FIND_IN_WORK:
      return j->ResSendState == BATPRN_STATE_WAIT &&
             (j->DataMakeState == BATPRN_STATE_TAKEN || j->DataLoadState == BATPRN_STATE_TAKEN ||
              j->PrintState == BATPRN_STATE_TAKEN);
    default:
      return false;
  }
}

// The due index: for every query kind, which records match it now, by list position. Each change
// of a record (claim, write back) updates the record's bits for every kind, so a query answers
// the first match in list order without walking the list: the stages poll every millisecond,
// and walking a list of thousands of jobs on each poll of each idle stage cost more than the
// jobs themselves. Nothing here depends on how the states move: a record that matches a kind
// again after a change is found again.
//
// Adding records (done before the stages start) only marks the index stale; it is built on the
// next query. Without memory for it the queries walk the list as before.
const int kKinds = BATPRN_FIND_KIND_MAX + 1;

struct DueIndex {
  bool built = false;
  std::vector<DataListNode*> recs;                 // by list position
  std::unordered_map<const DataListNode*, size_t> pos;
  std::vector<uint64_t> bits[kKinds];
  size_t lowWord[kKinds] = {};  // no bit of the kind is set in the words before it
  size_t count[kKinds] = {};
};

DueIndex g_Due;

bool Matching(int kind, const BatPrnJob* j) {
  int32_t* unused;
  return Matches(kind, j, &unused);
}

void DueIndex_Forget(void) {
  g_Due.built = false;
  g_Due.recs.clear();
  g_Due.pos.clear();
  for (int k = 0; k < kKinds; k++) {
    g_Due.bits[k].clear();
    g_Due.lowWord[k] = 0;
    g_Due.count[k] = 0;
  }
}

// Under the list lock: the bits of record `p` for every kind, from its job as it is now.
void DueIndex_Update(size_t p) {
  const BatPrnJob* j = JobOf(g_Due.recs[p]);
  size_t word = p / 64;
  uint64_t bit = (uint64_t)1 << (p % 64);
  for (int k = 1; k < kKinds; k++) {
    bool now = j != nullptr && Matching(k, j);
    bool was = (g_Due.bits[k][word] & bit) != 0;
    if (now == was) continue;
    if (now) {
      g_Due.bits[k][word] |= bit;
      g_Due.count[k]++;
      if (word < g_Due.lowWord[k]) g_Due.lowWord[k] = word;
    } else {
      g_Due.bits[k][word] &= ~bit;
      g_Due.count[k]--;
    }
  }
}

// Under the list lock: builds the index when it is stale; false when there is no memory for it.
bool DueIndex_Ready(void) {
  if (g_Due.built) return true;
  DueIndex_Forget();
  try {
    for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next) {
      g_Due.pos.emplace(rec, g_Due.recs.size());
      g_Due.recs.push_back(rec);
    }
    for (int k = 1; k < kKinds; k++) g_Due.bits[k].assign(g_Due.recs.size() / 64 + 1, 0);
  } catch (const std::bad_alloc&) {
    DueIndex_Forget();
    return false;
  }
  for (size_t p = 0; p < g_Due.recs.size(); p++) DueIndex_Update(p);
  g_Due.built = true;
  return true;
}

// Under the list lock, with the index ready: the first record matching `kind`, or null.
DataListNode* DueIndex_First(int kind) {
  if (g_Due.count[kind] == 0) return nullptr;
  std::vector<uint64_t>& bits = g_Due.bits[kind];
  size_t w = g_Due.lowWord[kind];
  while (bits[w] == 0) w++;  // a set bit exists: count is not 0
  g_Due.lowWord[kind] = w;
  return g_Due.recs[w * 64 + (size_t)__builtin_ctzll(bits[w])];
}

// Under the list lock: the record's position, or -1 when `ref` is no record of the list.
long DueIndex_Position(const DataListNode* ref) {
  auto it = g_Due.pos.find(ref);
  return it == g_Due.pos.end() ? -1 : (long)it->second;
}

// Under the list lock: is `ref` one of the list's records?
bool IsListRecord(const DataListNode* ref) {
  if (DueIndex_Ready()) return DueIndex_Position(ref) >= 0;
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next)
    if (rec == ref) return true;
  return false;
}

// Under the list lock: a record's job changed.
void RecordChanged(const DataListNode* ref) {
  if (!g_Due.built) return;
  long p = DueIndex_Position(ref);
  if (p >= 0) DueIndex_Update((size_t)p);
}

// Under the list lock: the first record matching `kind` in list order, walking the list.
DataListNode* WalkFirst(int kind) {
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next) {
    BatPrnJob* j = JobOf(rec);
    if (j != nullptr && Matching(kind, j)) return rec;
  }
  return nullptr;
}

// Under the list lock, the tests that Read and Write share.
int CheckRef(DataListNode* ref, int32_t uqid) {
  if (g_BatPrnList == nullptr) return 1;
  if (uqid != g_BatPrnListUQID) return 2;
  if (ref == nullptr || !IsListRecord(ref) || ref->data == nullptr) return 3;
  return 0;
}

}  // namespace

int BatPrnList_Init(void) {
  InitializeCriticalSection(&g_BatPrnListLock);
  g_BatPrnListUQID = 0;
  DataList_Init(&g_BatPrnList);
  DueIndex_Forget();
  return 0;
}

int BatPrnList_Term(void) {
  DeleteCriticalSection(&g_BatPrnListLock);
  return 0;
}

int BatPrnList_Add(const BatPrnJob* job) {
  EnterCriticalSection(&g_BatPrnListLock);
  int r = DataList_Add(&g_BatPrnList, 0, job, (int)sizeof(BatPrnJob), NULL, NULL, NULL, NULL, 0, 0, 0, 0);
  DueIndex_Forget();  // an enlarged chunk moves every record
  LeaveCriticalSection(&g_BatPrnListLock);
  if (r != 0) {
    // The caller hears of it: a job that is not in the list would otherwise be neither printed
    // nor reported, and nobody would know.
    DebugLog("印刷ジョブをリストに追加できませんでした PrnReqID=%.127s 結果=%d", job->PrnReqID, r);
    return -15;
  }
  return 0;
}

int BatPrnList_Clear(void) {
  EnterCriticalSection(&g_BatPrnListLock);
  DataList_Free(&g_BatPrnList);
  DueIndex_Forget();
  LeaveCriticalSection(&g_BatPrnListLock);
  return 0;
}

int BatPrnList_Reset(void) {
  EnterCriticalSection(&g_BatPrnListLock);
  if (g_BatPrnList != nullptr) BatPrnList_Clear();
  g_BatPrnListUQID++;
  LeaveCriticalSection(&g_BatPrnListLock);
  return 0;
}

namespace {

int Find(int kind, DataListNode** ref, int32_t* uqid, int claim, const std::atomic<int32_t>* stop) {
  if (kind < 1 || kind > BATPRN_FIND_KIND_MAX) return 0;
  EnterCriticalSection(&g_BatPrnListLock);
  if (stop != nullptr && stop->load() != 0) {
    LeaveCriticalSection(&g_BatPrnListLock);
    return 0;
  }
  DataListNode* rec = DueIndex_Ready() ? DueIndex_First(kind) : WalkFirst(kind);
  int found = 0;
  if (rec != nullptr && kind == BATPRN_FIND_UNREPORTED) {
    found = 1;
  } else if (rec != nullptr) {
    int32_t* claimWord;
    Matches(kind, JobOf(rec), &claimWord);
    if (claim && claimWord != nullptr) {
      *claimWord = BATPRN_STATE_TAKEN;
      RecordChanged(rec);
    }
    if (ref) *ref = rec;
    if (uqid) *uqid = g_BatPrnListUQID;
    found = -1;
  }
  LeaveCriticalSection(&g_BatPrnListLock);
  return found;
}

}  // namespace

int BatPrnList_Find(int kind, DataListNode** ref, int32_t* uqid, int claim) {
  return Find(kind, ref, uqid, claim, nullptr);
}

int BatPrnList_FindByWalk(int kind, DataListNode** ref) {
  EnterCriticalSection(&g_BatPrnListLock);
  DataListNode* rec = WalkFirst(kind);
  LeaveCriticalSection(&g_BatPrnListLock);
  if (rec == nullptr) return 0;
  if (kind == BATPRN_FIND_UNREPORTED) return 1;
  if (ref) *ref = rec;
  return -1;
}

int BatPrnList_Take(int kind, DataListNode** ref, int32_t* uqid) { return BatPrnList_Find(kind, ref, uqid, 1); }

int BatPrnList_TakeUnlessStopped(int kind, DataListNode** ref, int32_t* uqid, const std::atomic<int32_t>* stop) {
  return Find(kind, ref, uqid, 1, stop);
}

int BatPrnList_Peek(int kind, DataListNode** ref, int32_t* uqid) { return BatPrnList_Find(kind, ref, uqid, 0); }

int BatPrnList_Stats(int32_t* uqid, int* allcnt, int* errorcnt, int* noexeccnt, int* datamakeadv,
                     int* dataloadadv, int* printadv, int* ressendadv) {
  int all = 0, err = 0, noexec = 0, make = 0, load = 0, print = 0, res = 0;
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next) {
    const BatPrnJob* j = JobOf(rec);
    if (j == nullptr) continue;
    all++;
    bool any = false;
    if (j->ErrCode != 0) err++, any = true;
    if (j->DataMakeState == BATPRN_STATE_DONE) make++, any = true;
    if (j->DataLoadState == BATPRN_STATE_DONE) load++, any = true;
    if (j->PrintState == BATPRN_STATE_DONE) print++, any = true;
    if (j->ResSendState == BATPRN_STATE_DONE) res++, any = true;
    if (!any) noexec++;
  }
  if (uqid) *uqid = g_BatPrnListUQID;
  LeaveCriticalSection(&g_BatPrnListLock);
  if (allcnt) *allcnt = all;
  if (errorcnt) *errorcnt = err;
  if (noexeccnt) *noexeccnt = noexec;
  if (datamakeadv) *datamakeadv = make;
  if (dataloadadv) *dataloadadv = load;
  if (printadv) *printadv = print;
  if (ressendadv) *ressendadv = res;
  return 0;
}

int BatPrnList_Read(DataListNode* ref, BatPrnJob* job, int32_t uqid) {
  EnterCriticalSection(&g_BatPrnListLock);
  int r = CheckRef(ref, uqid);
  if (r == 0) memcpy(job, ref->data, sizeof(BatPrnJob));
  LeaveCriticalSection(&g_BatPrnListLock);
  return r;
}

int BatPrnList_Write(DataListNode* ref, const BatPrnJob* job, int32_t uqid) {
  EnterCriticalSection(&g_BatPrnListLock);
  int r = CheckRef(ref, uqid);
  if (r == 0) {
    memcpy(ref->data, job, sizeof(BatPrnJob));
    RecordChanged(ref);
  }
  LeaveCriticalSection(&g_BatPrnListLock);
  return r;
}

// The job list: records of the record list, each carrying one BatPrnJob, under one lock.
//
// References handed out by the queries are record addresses. Records are added only before the
// stage threads start and removed only by a reset, so an address stays good for one generation;
// Read and Write still make sure that the address is a record of the current list before they
// touch it, so a stale or foreign reference is refused instead of written through.
#include "batprnlist.h"

#include <cstring>

#include "debuglog.h"

DataList g_BatPrnList = nullptr;
CRITICAL_SECTION g_BatPrnListLock;
int32_t g_BatPrnListUQID = 0;

namespace {

BatPrnJob* JobOf(DataListNode* rec) { return static_cast<BatPrnJob*>(rec->data); }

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
    default:
      return false;
  }
}

// Under the list lock: is `ref` one of the list's records?
bool IsListRecord(const DataListNode* ref) {
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next)
    if (rec == ref) return true;
  return false;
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
  return 0;
}

int BatPrnList_Term(void) {
  DeleteCriticalSection(&g_BatPrnListLock);
  return 0;
}

int BatPrnList_Add(const BatPrnJob* job) {
  EnterCriticalSection(&g_BatPrnListLock);
  int r = DataList_Add(&g_BatPrnList, 0, job, (int)sizeof(BatPrnJob), NULL, NULL, NULL, NULL, 0, 0, 0, 0);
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

int BatPrnList_Find(int kind, DataListNode** ref, int32_t* uqid, int claim) {
  int found = 0;
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next) {
    BatPrnJob* j = JobOf(rec);
    if (j == nullptr) continue;
    if (kind == BATPRN_FIND_UNREPORTED) {
      if (j->ResSendState == BATPRN_STATE_WAIT) found = 1;
      continue;
    }
    int32_t* claimWord;
    if (!Matches(kind, j, &claimWord)) continue;
    if (claim && claimWord != nullptr) *claimWord = BATPRN_STATE_TAKEN;
    if (ref) *ref = rec;
    if (uqid) *uqid = g_BatPrnListUQID;
    found = -1;
    break;
  }
  LeaveCriticalSection(&g_BatPrnListLock);
  return found;
}

int BatPrnList_Take(int kind, DataListNode** ref, int32_t* uqid) { return BatPrnList_Find(kind, ref, uqid, 1); }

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
  if (r == 0) memcpy(ref->data, job, sizeof(BatPrnJob));
  LeaveCriticalSection(&g_BatPrnListLock);
  return r;
}

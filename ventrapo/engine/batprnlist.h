// The job list of a batch print run: one BatPrnJob per document, shared by the stage threads.
// A stage claims a job by its state word under the list lock, works on a copy outside the lock
// and writes the copy back; the generation number makes a copy taken before a reset harmless.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "datalist.h"
#include "windows.h"

// Stage states of a job: waiting, taken by a stage thread, done (failed or not).
#define BATPRN_STATE_WAIT 0
#define BATPRN_STATE_TAKEN 1
#define BATPRN_STATE_DONE 4

// Query kinds of BatPrnList_Find.
#define BATPRN_FIND_MAKE 1          // due for print data creation (claims DataMakeState)
#define BATPRN_FIND_LOAD 2          // due for download (claims DataLoadState)
#define BATPRN_FIND_PRINT 3         // due for printing (claims PrintState)
#define BATPRN_FIND_MAKE_OR_LOAD 4  // something still to be made or downloaded
#define BATPRN_FIND_LOAD_OR_PRINT 5 // something made still to be downloaded or printed
#define BATPRN_FIND_RESULT 6        // due for the result report (claims ResSendState)
#define BATPRN_FIND_UNREPORTED 7    // answers 1 while any job has not been taken for reporting
#define BATPRN_FIND_IN_WORK 8       // a job not yet reported is taken by creation, download or print
#define BATPRN_FIND_RESULT_FINISHED 9  // kind 6 without the jobs that a stop cut short (claims ResSendState)
#define BATPRN_FIND_KIND_MAX 9

struct BatPrnJob {
  int32_t ErrCode;
  char PrnReqID[128];
  char TantoNCD[64];
  int32_t PrnSeq;
  char PrnName[64];
  int32_t TrayNo;
  char TrayName[64];
  char PrnSvrName[128];
  int32_t RetryFlag;
  int32_t Duplex;
  int32_t Orientation;
  char RsiFilePath[256];
  int32_t PrnPage;
  char GroupName[129];
  char KaishaName[129];
  char ReportName[129];
  int32_t DataMakeState;
  int32_t PathRegState;
  int32_t DataLoadState;
  int32_t PrintState;
  int32_t ResSendState;
  SYSTEMTIME ErrTime;
  int32_t PrnSts;
  char FilePath[256];
  char Title[512];
  SYSTEMTIME MakeStart;
  SYSTEMTIME MakeEnd;
  int32_t MakeMs;
  SYSTEMTIME LoadStart;
  SYSTEMTIME LoadEnd;
  int32_t LoadWaitMs;
  int32_t LoadMs;
  int32_t DataBytes;
  SYSTEMTIME PrintStart;
  SYSTEMTIME PrintEnd;
  int32_t OpenPrintMs;
  int32_t OpenMs;
  int32_t PrintMs;
};

// The text fields of a job that are carried onward from the list: sent in a request, used as a
// path or an address, or named to the printer. Cut to its field, a value could name another staff
// member, document, server or printer, and the job would run or be reported under it.
enum BatPrnCarried { BATPRN_TANTONCD, BATPRN_PRNNAME, BATPRN_PRNSVRNAME, BATPRN_FILEPATH };

// The one rule for a text carried onward (sent, used as a path or an address, named to the
// printer): `value` is copied into the `size`-byte `field` whole, or not at all, the field then
// left empty. A cut value could name another job, member, document or server. 1 copied,
// 0 refused; the caller fails what would have used it and logs the whole value in its own words.
int CopyWhole(char* field, size_t size, const char* value);

// Every stage state of `job` done: no stage takes it and it is not reported.
void BatPrnJob_SetAllDone(BatPrnJob* job);
// Fills `job`'s request identifier with `value` (from the list entry or script record number
// `index`). One that does not fit its field is never cut: the job keeps no identifier, fails
// with 132 and is done in every stage (never printed, never reported); the whole value is
// logged. One that is not exact (BatPrnJob_Exact) is refused the same way, with
// ERR_VALUE_NOT_SJIS. 1 copied, 0 refused.
int BatPrnJob_SetReqID(BatPrnJob* job, const char* value, int index);
// Whether a carried `value` of `job` (under `key`, from list entry `index`) came as the service
// sent it: one that holds a character Shift-JIS cannot hold (escaped wide text, wideesc.h,
// from SvrRequest_DecodeJsonExact) would be sent or used with "?" in its place. 1 exact; 0 the
// job fails with ERR_VALUE_NOT_SJIS (unless it has failed already) and the escaped value is
// logged; the caller leaves its field empty.
int BatPrnJob_Exact(BatPrnJob* job, const char* key, const char* value, int index);
// Fills the carried field `field` of `job` with `value`. One that does not fit, or that is not
// exact (BatPrnJob_Exact), is never cut nor altered: the field stays empty and the job fails
// with the field's own code or ERR_VALUE_NOT_SJIS (unless it has failed already), so that it
// is reported failed under its identifier; the whole value is logged. 1 copied, 0 refused.
int BatPrnJob_SetCarried(BatPrnJob* job, BatPrnCarried field, const char* value, int index);

extern DataList g_BatPrnList;
extern CRITICAL_SECTION g_BatPrnListLock;
extern int32_t g_BatPrnListUQID;  // read and written under g_BatPrnListLock only

// Lock lifetime (SharedMem_Init / SharedMem_Term).
int BatPrnList_Init(void);
int BatPrnList_Term(void);

// 0 appended; -15 the record list could not take the job (logged; the job is not in the list).
int BatPrnList_Add(const BatPrnJob* job);
int BatPrnList_Clear(void);
// Empties the list and raises the generation in one hold of the list lock, so that no thread
// can find a record of the new list under the old generation.
int BatPrnList_Reset(void);

// -1 a job matched (reference and generation stored; with `claim` its stage state is now 1);
// 1 kind 7 only: some job has not been taken for reporting; 0 nothing. The match is the first
// in list order; the list keeps an index of the jobs due for each kind, so a query does not
// walk the list.
int BatPrnList_Find(int kind, DataListNode** ref, int32_t* uqid, int claim);
// The same answer as BatPrnList_Find without a claim, found by walking the list (for checks
// of the index).
int BatPrnList_FindByWalk(int kind, DataListNode** ref);
int BatPrnList_Take(int kind, DataListNode** ref, int32_t* uqid);
// BatPrnList_Take, unless `*stop` is raised: the word is read under the list lock, so a stage
// that was asked to stop claims nothing after a drain has seen that no stage holds a job.
int BatPrnList_TakeUnlessStopped(int kind, DataListNode** ref, int32_t* uqid, const std::atomic<int32_t>* stop);
int BatPrnList_Peek(int kind, DataListNode** ref, int32_t* uqid);
int BatPrnList_Stats(int32_t* uqid, int* allcnt, int* errorcnt, int* noexeccnt, int* datamakeadv,
                     int* dataloadadv, int* printadv, int* ressendadv);
// 0 copied; 1 the list is empty; 2 the generation differs; 3 the reference is not a job record
// of the list.
int BatPrnList_Read(DataListNode* ref, BatPrnJob* job, int32_t uqid);
int BatPrnList_Write(DataListNode* ref, const BatPrnJob* job, int32_t uqid);

// The log transfer thread: its starter, the transfer and the upload request.
//
// The log files are moved into a folder of their own under the log lock before they are packed,
// so that the lines written meanwhile (by the workers still running at release, and by this
// transfer) go to fresh files: only what was packed is deleted after the service accepted it,
// and whatever was set aside goes back in front of the fresh lines when it was not.
#include "logtransfer.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base64.h"
#include "debuglog.h"
#include "memtrack.h"
#include "platform.h"
#include "reqform.h"
#include "svrrequest.h"
#include "threadslot.h"
#include "zipwriter.h"

std::atomic<int> g_LogTransferSlot{LOGTRANSFER_SLOT};

namespace {

const char kLabel[] = "SendLogArchive";
const char* const kLogNames[] = {DEBUGLOG_FILE_NAME, DEBUGLOG_OLD_FILE_NAME};
const DWORD kPollMs = 20;
const DWORD kCopyBuf = 65536;

// The starter's done flag and the transfer's result. It lives on the heap: a starter that gave
// up on a thread that would not end has returned before the thread lets go of it.
struct DoneRecord {
  std::atomic<int> done{0};
  std::atomic<int> result{LOGTRANSFER_OK};
  std::atomic<int> refs{2};
};

void Release(DoneRecord* d) {
  if (d->refs.fetch_sub(1) == 1) delete d;
}

// The log's own files, by their exact names: on a disk that tells case apart, "rorazevo.log" is
// a file of the user's, which the transfer must neither pack nor delete.
bool IsLogName(const char* name) {
  for (const char* log : kLogNames)
    if (strcmp(name, log) == 0) return true;
  return false;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Appends all of `from` to the end of `to`. 0 done, 1 failed (`to` may then hold part of it).
int AppendWholeFile(const char* to, const char* from) {
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return 1;
  HANDLE out = CreateFileA(to, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  char* buf = (char*)MemAlloc(kCopyBuf, kLabel);
  int rc = (out == INVALID_HANDLE_VALUE || buf == nullptr) ? 1 : 0;
  LONG high = 0;
  if (rc == 0 && SetFilePointer(out, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    rc = 1;
  while (rc == 0) {
    DWORD got = 0, written = 0;
    if (!ReadFile(in, buf, kCopyBuf, &got, nullptr)) rc = 1;
    if (rc != 0 || got == 0) break;
    if (!WriteFile(out, buf, got, &written, nullptr) || written != got) rc = 1;
  }
  MemFree(buf, kLabel);
  if (out != INVALID_HANDLE_VALUE && !CloseHandle(out)) rc = 1;
  CloseHandle(in);
  return rc;
}

// The files of one transfer: the log files moved into the folder `aside`, and what became of
// each. Whatever has not been settled when the transfer ends (also when its thread is ended by
// force and unwinds) goes back to the work folder.
struct SetAside {
  char folder[1024];        // the work folder, as a prefix
  char aside[1024 + 64];    // work folder + stamp + "_RorAZevo"
  char archive[1024 + 72];  // aside + ".zip"
  char files[ZIP_MAX_FILES][MAX_PATH];
  int count = 0;
  bool folderMade = false;
  bool packed[ZIP_MAX_FILES] = {};
  bool uploaded = false;

  SetAside() {
    memset(folder, 0, sizeof(folder));
    memset(aside, 0, sizeof(aside));
    memset(archive, 0, sizeof(archive));
    memset(files, 0, sizeof(files));
  }
  ~SetAside() { Settle(); }

  // Moves every log file of the work folder into the set-aside folder. A result of the table.
  int Take() {
    DebugLogLock();
    int rc = TakeLocked();
    DebugLogUnlock();
    return rc;
  }

  int TakeLocked() {
    char pattern[1024 + 8];
    snprintf(pattern, sizeof(pattern), "%s*.*", folder);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? LOGTRANSFER_NOLOG : LOGTRANSFER_NOLIST;
    char names[ZIP_MAX_FILES][MAX_PATH];
    int n = 0;
    do {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsLogName(fd.cFileName) && n < ZIP_MAX_FILES)
        snprintf(names[n++], MAX_PATH, "%s", fd.cFileName);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    if (n == 0) return LOGTRANSFER_NOLOG;

    // A folder of the user's alone, as the log files are.
    if (!CreateDirectoryA(aside, plat::OwnerOnlySecurity())) return LOGTRANSFER_NOLIST;
    folderMade = true;
    // A log file that cannot be set aside fails the transfer: the files already moved go back
    // (Settle), and the log says the log did not go up rather than that it did.
    for (int i = 0; i < n; i++) {
      char from[1024 + MAX_PATH], to[MAX_PATH];
      if (snprintf(from, sizeof(from), "%s%s", folder, names[i]) >= (int)sizeof(from)) return LOGTRANSFER_NOLIST;
      // '/' separates on both systems. WorkFolder takes no folder whose paths pass the table.
      if (snprintf(to, sizeof(to), "%s/%s", aside, names[i]) >= (int)sizeof(to)) return LOGTRANSFER_NOLIST;
      if (!MoveFileA(from, to)) return LOGTRANSFER_NOLIST;
      memcpy(files[count++], to, sizeof(to));
    }
    return LOGTRANSFER_OK;
  }

  // Deletes what the service has taken; puts everything else back in front of the lines that
  // came meanwhile, under the log lock so that no line goes in between.
  void Settle() {
    if (archive[0]) DeleteFileA(archive);
    archive[0] = 0;
    DebugLogLock();
    for (int i = 0; i < count; i++) {
      if (!files[i][0]) continue;
      if (uploaded && packed[i]) {
        DeleteFileA(files[i]);
      } else {
        char to[1024 + MAX_PATH];
        snprintf(to, sizeof(to), "%s%s", folder, ZipFileNamePart(files[i]));
        // A fresh file of the same name holds newer lines: they go after the old ones. If any
        // step fails, the old lines stay in the set-aside folder rather than be lost.
        if (Exists(to)) {
          if (AppendWholeFile(files[i], to) != 0 || !MoveFileExA(files[i], to, MOVEFILE_REPLACE_EXISTING)) continue;
        } else if (!MoveFileA(files[i], to)) {
          continue;
        }
      }
      files[i][0] = 0;
    }
    count = 0;
    DebugLogUnlock();
    if (folderMade) RemoveDirectoryA(aside);  // kept, with what it holds, if anything could not go back
    folderMade = false;
  }
};

// The zip writer's progress: which table entries went into the archive.
thread_local bool* t_Packed;

int NotePacked(int event, const char*, int index, int) {
  if (event == ZIP_EVENT_WRITTEN && t_Packed && index >= 0 && index < ZIP_MAX_FILES) t_Packed[index] = true;
  return 1;
}

// A tracked buffer given back on every way out, also when the thread unwinds.
struct TrackedBuf {
  void* p = nullptr;
  ~TrackedBuf() { Free(); }
  void Free() {
    if (p) MemFree(p, kLabel);
    p = nullptr;
  }
};

struct OpenRequest {
  SvrRequest rq;
  bool open = false;
  ~OpenRequest() {
    if (open) SvrRequest_Close(&rq);
  }
};

}  // namespace

int LogTransfer_Main(int slot) {
  SetAside t;
  GetDebugLogFolder(t.folder);
  char stamp[32], base[64];
  GetNowTimeStamp(stamp, nullptr);
  snprintf(base, sizeof(base), "%s" LOGTRANSFER_SUFFIX, stamp);
  snprintf(t.aside, sizeof(t.aside), "%s%s", t.folder, base);

  int result = t.Take();
  if (result != LOGTRANSFER_OK) return result;

  char archive[sizeof(t.archive)];
  if (snprintf(archive, sizeof(archive), "%s.zip", t.aside) >= (int)sizeof(archive)) return LOGTRANSFER_NOZIP;
  memcpy(t.archive, archive, sizeof(archive));
  t_Packed = t.packed;
  int made = ZipCreateArchive(archive, t.files, NotePacked);
  t_Packed = nullptr;
  int entries = 0;
  for (bool p : t.packed) entries += p ? 1 : 0;
  // An archive of no entry carries nothing to deliver: it is no transfer.
  if (made == 0 || entries == 0) {
    DebugLog("転送用ファイル圧縮失敗 FILENAME=%s", archive);
    return LOGTRANSFER_NOZIP;
  }
  DebugLog("圧縮成功, FileName=%s %s", t.files[0], t.files[1]);
  result = SendLogArchive(slot, base);
  t.uploaded = result == LOGTRANSFER_OK;
  return result;  // the archive goes, and the log files go or come back, with `t`
}

void ThreadProc_LogTransfer(void* doneFlag) {
  DoneRecord* d = static_cast<DoneRecord*>(doneFlag);
  struct Ref {
    DoneRecord* d;
    ~Ref() { Release(d); }
  } ref{d};
  Sleep(kPollMs);
  d->result = LogTransfer_Main(g_LogTransferSlot.load());
  d->done.store(d->done.load() + 1);
}

int Make_ThreadLogTransferWait(int slot, DWORD limitMs) {
  g_LogTransferSlot = slot;
  DoneRecord* d = new DoneRecord;
  uintptr_t t = _beginthread(ThreadProc_LogTransfer, 0, d);
  if (t == (uintptr_t)-1) {
    delete d;
    DebugLog("Make_ThreadLogTransfer終了 結果=%d", LOGTRANSFER_NOTHREAD);
    return LOGTRANSFER_NOTHREAD;
  }
  HANDLE h = (HANDLE)t;
  int result = LOGTRANSFER_OK;
  DWORD start = GetTickCount();
  for (;;) {
    if (d->done.load() != 0) {
      result = d->result.load();
      break;
    }
    if (GetTickCount() - start >= limitMs) {
      // The thread unwinds at its next wait and puts the log files back on its way out.
      TerminateThread(h, 0);
      result = LOGTRANSFER_TIMEDOUT;
      break;
    }
    Sleep(kPollMs);
  }
  Release(d);
  DebugLog("Make_ThreadLogTransfer終了 結果=%d", result);
  return result;
}

int Make_ThreadLogTransfer(int slot) { return Make_ThreadLogTransferWait(slot, LOGTRANSFER_WAIT_MS); }

int LogTransfer_CheckFolder(const char* folder) {
  if (folder[0] == 0) return LOGFOLDER_OK;  // no log at all
  if (strlen(folder) > (size_t)LOGFOLDER_MAX_BYTES) return LOGFOLDER_TOO_LONG;
  std::optional<std::string> disk = plat::AnsiToFsName(folder);
  if (!disk) return LOGFOLDER_NO_NAME;
  // A name runs from one '/' to the next. The last one (empty after a closing '/') starts every
  // name that the log and the transfer make in the folder.
  size_t start = 0;
  for (;;) {
    size_t end = disk->find('/', start);
    size_t len = (end == std::string::npos ? disk->size() : end) - start;
    if (end == std::string::npos) len += kLogTransferLongestJoinedName;
    if (len > LOGFOLDER_NAME_MAX_BYTES) return LOGFOLDER_NAME_TOO_LONG;
    if (end == std::string::npos) return LOGFOLDER_OK;
    start = end + 1;
  }
}

int SendLogArchive(int slot, const char* name) {
  DebugLog("ActvXLog転送処理開始");
  char folder[1024], path[1024 + 80];
  GetDebugLogFolder(folder);
  snprintf(path, sizeof(path), "%s%s.zip", folder, name);
  // The archive's size, 0 when it cannot be opened.
  DWORD size = 0;
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD high = 0;
    size = GetFileSize(h, &high);
    if (size == INVALID_FILE_SIZE || high != 0) size = 0;
  }

  int result = LOGTRANSFER_OK;
  TrackedBuf data, text;
  size_t textSize = Base64BufferSize(size);
  data.p = MemAlloc(size ? size : 1, kLabel);
  if (data.p == nullptr) DebugLog("ZIPファイル読み込みバッファ確保失敗");
  text.p = textSize ? MemAlloc(textSize, kLabel) : nullptr;
  if (text.p == nullptr) DebugLog("ZIPファイル読み込みバッファ確保失敗");
  if (data.p == nullptr || text.p == nullptr) result = LOGTRANSFER_NOLIST;

  if (result == LOGTRANSFER_OK) {
    if (h == INVALID_HANDLE_VALUE) {
      result = LOGTRANSFER_NOLOG;
    } else {
      DWORD got = 0;
      if (!ReadFile(h, data.p, size, &got, nullptr)) {
        result = LOGTRANSFER_NOZIP;
      } else if (got != size) {
        result = LOGTRANSFER_SHORTREAD;
        DebugLog("読み込みファイルサイズ不正");
      }
    }
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (result == LOGTRANSFER_OK) {
    Base64Encode(data.p, size, (char*)text.p);
    DebugLog("BASE64エンコード成功 ZipFileSize=%d", (int)size);
  }
  data.Free();
  if (result != LOGTRANSFER_OK) return result;

  DebugLog("ActvXLog送信開始");
  OpenRequest req;
  SvrRequest_Init(&req.rq, -1);  // the client's own time-out and retries
  req.open = true;
  const char* userId = ThreadSlot_CheckIndex(slot) == 0 ? g_ThreadSlots[slot].UserID : "";
  int posted;
  {
    ExStr body;
    if (ReqBody_LogUpload(&body, userId, userId, name, (const char*)text.p) != 0) return LOGTRANSFER_NOBODY;
    text.Free();
    posted = SvrRequest_Post(&req.rq, slot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr);
  }
  if (posted == SVRREQ_NOBODY) {
    result = LOGTRANSFER_NOBODY;
  } else if (posted != 0 || !SvrRequest_HasReply(&req.rq)) {
    result = LOGTRANSFER_NOREPLY;
  } else {
    int rc = SvrRequest_DecodeJson(&req.rq, 0);
    if (rc == SVRREQ_JSON_NOMEM) {
      result = LOGTRANSFER_NOMEM;
      DebugLog("作業用バッファが確保出来なかった");
    } else if (rc != 0) {
      result = LOGTRANSFER_NOTJSON;
      DebugLog("データ通信したが、返信内容がJSON形式ではなかった");
    } else {
      const char* status = SvrRequest_Value(&req.rq, "StatusCode");
      DebugLog("ActvXLog送信 StatusCode=%s", status ? status : "");
      int code = SvrRequest_IntValue(&req.rq, "StatusCode", -1);
      if (code == 0) {
        DebugLog("ActvXLog送信成功");
      } else {
        DebugLog("PRサーバーエラー ErrCode=%d", code);
        result = LOGTRANSFER_REFUSED;
      }
    }
  }
  req.open = false;
  int ms = SvrRequest_Close(&req.rq);
  DebugLog("ActvXLog送信終了 %dms", ms);
  return result;
}

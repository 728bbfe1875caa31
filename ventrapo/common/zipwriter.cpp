// The zip archive writer over zlib's raw deflate and crc32; the container is written here.
//
// Every zlib call, read and write is checked: the log transfer deletes the log files once an
// archive it was told is finished has been accepted, so a broken archive must never pass as one.
#include "zipwriter.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform.h"
#include "sjiswalk.h"

namespace {

const uint32_t kLocalSig = 0x04034B50;
const uint32_t kCentralSig = 0x02014B50;
const uint32_t kEndSig = 0x06054B50;
const DWORD kBufSize = 16384;
const uint32_t kSyncFlushBytes = 0x100000;
const uint32_t kNoPos = 0xFFFFFFFF;

// Little-endian field builder for one record.
struct RecordBytes {
  unsigned char b[64];
  DWORD n = 0;
  void U16(uint16_t v) {
    b[n++] = (unsigned char)(v & 0xFF);
    b[n++] = (unsigned char)(v >> 8);
  }
  void U32(uint32_t v) {
    U16((uint16_t)(v & 0xFFFF));
    U16((uint16_t)(v >> 16));
  }
};

int WriteAll(HANDLE h, const void* data, DWORD n) {
  if (n == 0) return 0;
  DWORD written = 0;
  if (!WriteFile(h, data, n, &written, nullptr) || written != n) return 1;
  return 0;
}

int WriteRecord(HANDLE h, const RecordBytes& r, const char* name, DWORD nameLen, const char* extra, DWORD extraLen,
                const char* comment, DWORD commentLen) {
  if (WriteAll(h, r.b, r.n) != 0) return 1;
  if (name && WriteAll(h, name, nameLen) != 0) return 1;
  if (extra && WriteAll(h, extra, extraLen) != 0) return 1;
  if (comment && WriteAll(h, comment, commentLen) != 0) return 1;
  return 0;
}

// The MS-DOS date and time of a file's last write, in local time. A time the format cannot hold
// (before 1980 or after 2107) becomes its first day.
void DosTimeOfFile(HANDLE h, uint16_t* time, uint16_t* date) {
  *time = 0;
  *date = (1 << 5) | 1;  // 1980-01-01
  FILETIME ft, local;
  SYSTEMTIME st;
  if (!GetFileTime(h, nullptr, nullptr, &ft) || !FileTimeToLocalFileTime(&ft, &local) ||
      !FileTimeToSystemTime(&local, &st))
    return;
  if (st.wYear < 1980 || st.wYear > 2107) return;
  *date = (uint16_t)(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
  *time = (uint16_t)((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
}

struct Run {
  HANDLE archive = INVALID_HANDLE_VALUE;
  z_stream zs;
  bool zsReady = false;
  unsigned char* in = nullptr;
  unsigned char* out = nullptr;
  uint32_t runningCount = 0;  // bytes read since the last sync flush, across entries
};

// Compresses one open input into the archive after its local header; *crc, *packed and
// *compressed receive the entry's figures. Reads no more than `limit` bytes, the size taken when
// the file was opened, so that a log growing meanwhile cannot make the entry disagree with its
// header. 0 done, 1 a read, a write or the compressor failed.
int PackData(Run* run, HANDLE file, uint32_t limit, uint32_t* crc, uint32_t* packed, uint32_t* compressed) {
  uint32_t dataStart = ZipGetFilePos(run->archive);
  if (dataStart == kNoPos) return 1;
  uLong c = crc32(0L, Z_NULL, 0);
  uint32_t total = 0;
  for (;;) {
    DWORD want = limit - total < kBufSize ? limit - total : kBufSize;
    DWORD got = 0;
    if (want > 0 && !ReadFile(file, run->in, want, &got, nullptr)) return 1;
    if (got > want) return 1;
    total += got;
    run->runningCount += got;
    int flush;
    if (run->runningCount > kSyncFlushBytes) {
      flush = Z_SYNC_FLUSH;
      run->runningCount = 0;
    } else if (got == 0) {
      flush = Z_FINISH;
    } else {
      flush = Z_NO_FLUSH;
    }
    c = crc32(c, run->in, got);
    run->zs.next_in = run->in;
    run->zs.avail_in = got;
    int rc;
    do {
      run->zs.next_out = run->out;
      run->zs.avail_out = kBufSize;
      rc = deflate(&run->zs, flush);
      // Z_BUF_ERROR only says that no progress was possible (nothing in, nothing pending).
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return 1;
      if (WriteAll(run->archive, run->out, kBufSize - run->zs.avail_out) != 0) return 1;
    } while (run->zs.avail_out == 0);
    if (run->zs.avail_in != 0) return 1;  // deflate must have taken every byte read
    if (flush == Z_FINISH) {
      if (rc != Z_STREAM_END) return 1;
      break;
    }
  }
  uint32_t end = ZipGetFilePos(run->archive);
  if (end == kNoPos || end < dataStart) return 1;
  *crc = (uint32_t)c;
  *packed = total;
  *compressed = end - dataStart;
  return 0;
}

// Puts the CRC-32 and both sizes into the local header at `headerPos` and goes back to the end.
int PatchLocalHeader(HANDLE archive, uint32_t headerPos, const ZipLocalRecord* rec) {
  RecordBytes r;
  r.U32(rec->crc32);
  r.U32(rec->compressedSize);
  r.U32(rec->uncompressedSize);
  LONG high = 0;
  if (SetFilePointer(archive, (LONG)(headerPos + 14), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return 1;
  if (WriteAll(archive, r.b, r.n) != 0) return 1;
  high = 0;
  if (SetFilePointer(archive, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
    return 1;
  return 0;
}

}  // namespace

int ZipCountFiles(char files[ZIP_MAX_FILES][MAX_PATH]) {
  int n = 0;
  while (n < ZIP_MAX_FILES && files[n][0] != 0) n++;
  return n;
}

uint32_t ZipGetFilePos(HANDLE h) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(h, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return kNoPos;
  if (high != 0) return kNoPos;  // past what the archive's 32-bit fields can hold
  return low;
}

const char* ZipFileNamePart(const char* path) {
  // Classify from the start: a 0x5C can only be told from a trail byte by walking forward.
  const char* name = path;
  int type = 0;
  for (const char* p = path; *p; p++) {
    type = SjisNextCharType(type, (unsigned char)*p);
    if (type == 0 && (*p == '\\' || *p == '/')) name = p + 1;
  }
  return name;
}

void ZipCopyToCentral(ZipCentralRecord* central, const ZipLocalRecord* local) {
  central->versionNeeded = local->versionNeeded;
  central->flags = local->flags;
  central->method = local->method;
  central->time = local->time;
  central->date = local->date;
  central->crc32 = local->crc32;
  central->compressedSize = local->compressedSize;
  central->uncompressedSize = local->uncompressedSize;
  central->nameLength = local->nameLength;
  central->extraLength = local->extraLength;
  central->name = local->name;
  central->extra = local->extra;
}

int ZipWriteLocalHeader(HANDLE archive, const ZipLocalRecord* rec) {
  RecordBytes r;
  r.U32(rec->signature);
  r.U16(rec->versionNeeded);
  r.U16(rec->flags);
  r.U16(rec->method);
  r.U16(rec->time);
  r.U16(rec->date);
  r.U32(rec->crc32);
  r.U32(rec->compressedSize);
  r.U32(rec->uncompressedSize);
  r.U16(rec->nameLength);
  r.U16(rec->extraLength);
  return WriteRecord(archive, r, rec->name, rec->nameLength, rec->extra, rec->extraLength, nullptr, 0);
}

int ZipWriteCentralEntry(HANDLE archive, const ZipCentralRecord* rec) {
  RecordBytes r;
  r.U32(rec->signature);
  r.U16(rec->versionMadeBy);
  r.U16(rec->versionNeeded);
  r.U16(rec->flags);
  r.U16(rec->method);
  r.U16(rec->time);
  r.U16(rec->date);
  r.U32(rec->crc32);
  r.U32(rec->compressedSize);
  r.U32(rec->uncompressedSize);
  r.U16(rec->nameLength);
  r.U16(rec->extraLength);
  r.U16(rec->commentLength);
  r.U16(rec->diskNumberStart);
  r.U16(rec->internalAttributes);
  r.U32(rec->externalAttributes);
  r.U32(rec->localHeaderOffset);
  return WriteRecord(archive, r, rec->name, rec->nameLength, rec->extra, rec->extraLength, rec->comment,
                     rec->commentLength);
}

int ZipWriteEndRecord(HANDLE archive, const ZipEndRecord* rec) {
  RecordBytes r;
  r.U32(rec->signature);
  r.U16(rec->diskNumber);
  r.U16(rec->centralDisk);
  r.U16(rec->entriesOnDisk);
  r.U16(rec->entriesTotal);
  r.U32(rec->centralSize);
  r.U32(rec->centralOffset);
  r.U16(rec->commentLength);
  return WriteRecord(archive, r, nullptr, 0, nullptr, 0, rec->comment, rec->commentLength);
}

int ZipCreateArchive(const char* archivePath, char files[ZIP_MAX_FILES][MAX_PATH], ZipProgressProc progress) {
  int count = ZipCountFiles(files);
  Run run;
  // The archive carries the log's lines: it is the user's alone, as the log is.
  run.archive = CreateFileA(archivePath, GENERIC_WRITE, 0, plat::OwnerOnlySecurity(), CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (run.archive == INVALID_HANDLE_VALUE) {
    printf("ZIPファイルを作成できません！\n");
    return 0;
  }

  ZipLocalRecord loc[ZIP_MAX_FILES];
  ZipCentralRecord cen[ZIP_MAX_FILES];
  memset(loc, 0, sizeof(loc));
  memset(cen, 0, sizeof(cen));

  int failed = 0, stopped = 0, written = 0;
  HANDLE file = INVALID_HANDLE_VALUE;

  memset(&run.zs, 0, sizeof(run.zs));  // zalloc, zfree, opaque null: zlib's own allocation
  run.in = new (std::nothrow) unsigned char[kBufSize];
  run.out = new (std::nothrow) unsigned char[kBufSize];
  if (run.in == nullptr || run.out == nullptr ||
      deflateInit2_(&run.zs, -1, 8, -15, 8, 0, ZLIB_VERSION, (int)sizeof(z_stream)) != Z_OK)
    failed = 1;
  else
    run.zsReady = true;

  for (int i = 0; !failed && !stopped && i < count; i++) {
    ZipLocalRecord* L = &loc[i];
    ZipCentralRecord* C = &cen[i];
    memset(L, 0, sizeof(*L));
    memset(C, 0, sizeof(*C));
    L->signature = kLocalSig;
    L->versionNeeded = 20;
    L->method = 8;

    if (progress && progress(ZIP_EVENT_OPEN, files[i], i, count) == 0) {
      stopped = 1;
      break;
    }
    file = CreateFileA(files[i], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (progress && progress(ZIP_EVENT_NOFILE, files[i], i, count) == 0) stopped = 1;
      continue;
    }

    L->name = ZipFileNamePart(files[i]);
    size_t nameLen = strnlen(L->name, MAX_PATH);
    L->nameLength = (uint16_t)nameLen;
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(file, &sizeHigh);
    // A file of 4 GiB or more does not fit the archive's 32-bit sizes.
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || sizeHigh != 0 || size == 0xFFFFFFFF) {
      failed = 1;
      break;
    }
    L->uncompressedSize = size;
    DosTimeOfFile(file, &L->time, &L->date);

    C->signature = kCentralSig;
    ZipCopyToCentral(C, L);
    C->localHeaderOffset = ZipGetFilePos(run.archive);
    if (C->localHeaderOffset == kNoPos || deflateReset(&run.zs) != Z_OK ||
        ZipWriteLocalHeader(run.archive, L) != 0) {
      failed = 1;
      break;
    }
    uint32_t crc = 0, packed = 0, compressed = 0;
    if (PackData(&run, file, size, &crc, &packed, &compressed) != 0) {
      failed = 1;
      break;
    }
    L->crc32 = crc;
    L->compressedSize = compressed;
    L->uncompressedSize = packed;  // a file cut short while it was read: the bytes really packed
    if (PatchLocalHeader(run.archive, C->localHeaderOffset, L) != 0) {
      failed = 1;
      break;
    }
    ZipCopyToCentral(C, L);
    written++;
    if (progress && progress(ZIP_EVENT_WRITTEN, files[i], i, count) == 0) stopped = 1;
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (run.zsReady && deflateEnd(&run.zs) != Z_OK && !failed) {
    // Z_DATA_ERROR here only means the stream was left mid-entry, which a failure already said.
    failed = 1;
  }
  delete[] run.in;
  delete[] run.out;

  if (!failed) {
    uint32_t dirStart = ZipGetFilePos(run.archive);
    if (dirStart == kNoPos) failed = 1;
    for (int i = 0; !failed && i < count; i++) {
      if (cen[i].signature != kCentralSig) continue;
      cen[i].versionMadeBy = 10;
      if (ZipWriteCentralEntry(run.archive, &cen[i]) != 0) failed = 1;
    }
    uint32_t dirEnd = failed ? kNoPos : ZipGetFilePos(run.archive);
    if (dirEnd == kNoPos) failed = 1;
    if (!failed) {
      ZipEndRecord end;
      memset(&end, 0, sizeof(end));
      end.signature = kEndSig;
      end.entriesOnDisk = (uint16_t)written;
      end.entriesTotal = (uint16_t)written;
      end.centralSize = dirEnd - dirStart;
      end.centralOffset = dirStart;
      if (ZipWriteEndRecord(run.archive, &end) != 0) failed = 1;
    }
  }
  // Data still in the system's buffers may fail to reach the disk only at close (a full disk).
  if (!FlushFileBuffers(run.archive)) failed = 1;
  if (!CloseHandle(run.archive)) failed = 1;
  if (failed) {
    DeleteFileA(archivePath);
    return 0;
  }
  return stopped ? 0 : 1;
}

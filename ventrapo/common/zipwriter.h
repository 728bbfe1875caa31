// The zip archive writer: up to ten files, each compressed with raw deflate, in a single-disk
// archive (local headers with their data, the central directory, the end record) that any
// standard unzip reads. The log transfer packs the debug log files with it.
#pragma once

#include <cstdint>

#include "windows.h"

#define ZIP_MAX_FILES 10

// Progress events.
#define ZIP_EVENT_OPEN 100     // before an entry's file is opened
#define ZIP_EVENT_WRITTEN 200  // after an entry has been written
#define ZIP_EVENT_NOFILE 300   // the file cannot be opened: the entry is left out

// (event, input path, entry index from 0, entry count) -> 0 asks the writer to stop.
typedef int (*ZipProgressProc)(int event, const char* path, int index, int count);

struct ZipLocalRecord {
  uint32_t signature;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t time;
  uint16_t date;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  const char* name;   // into the input path
  const char* extra;  // always none
};

struct ZipCentralRecord {
  uint32_t signature;  // 0: the entry was left out
  uint16_t versionMadeBy;
  uint16_t versionNeeded;
  uint16_t flags;
  uint16_t method;
  uint16_t time;
  uint16_t date;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint16_t nameLength;
  uint16_t extraLength;
  uint16_t commentLength;
  uint16_t diskNumberStart;
  uint16_t internalAttributes;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
  const char* name;
  const char* extra;
  const char* comment;
};

struct ZipEndRecord {
  uint32_t signature;
  uint16_t diskNumber;
  uint16_t centralDisk;
  uint16_t entriesOnDisk;
  uint16_t entriesTotal;
  uint32_t centralSize;
  uint32_t centralOffset;
  uint16_t commentLength;
  const char* comment;  // always none
};

// 1 when the archive was finished, also when no input could be opened (an archive of no
// entries). 0 when it cannot be created, when the callback asked to stop (the entries written
// so far stay readable), or when a read, a write or the compressor failed: then the partial
// archive is removed, so that a 0 never leaves a file that looks finished.
int ZipCreateArchive(const char* archivePath, char files[ZIP_MAX_FILES][MAX_PATH], ZipProgressProc progress);
// The number of paths before the first empty one.
int ZipCountFiles(char files[ZIP_MAX_FILES][MAX_PATH]);
// The file's current position; 0xFFFFFFFF when it cannot be told or lies past 32 bits.
uint32_t ZipGetFilePos(HANDLE h);
// The text after the last single-byte '\' or '/' of the path (a Shift-JIS trail byte 0x5C is no
// separator); the whole path when there is none.
const char* ZipFileNamePart(const char* path);
void ZipCopyToCentral(ZipCentralRecord* central, const ZipLocalRecord* local);
// Each writes its record's fields in order, little-endian, then the name, extra and comment
// bytes that are set. 0 done, 1 the write failed.
int ZipWriteLocalHeader(HANDLE archive, const ZipLocalRecord* rec);
int ZipWriteCentralEntry(HANDLE archive, const ZipCentralRecord* rec);
int ZipWriteEndRecord(HANDLE archive, const ZipEndRecord* rec);

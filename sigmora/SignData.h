// The data items of a signing object: identifiers in the ANSI code page, compared without
// regard to case, each holding the UTF-8 bytes of the page's string (or, once signed, the
// signed bytes). The first item added under an identifier wins; new items go to the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oleauto.h"

// A growable byte stream with a position.
class TMemoryStream {
 public:
  std::vector<unsigned char> Bytes;
  size_t Position = 0;
  size_t Size() const { return Bytes.size(); }
  void Write(const void* data, size_t count);
  size_t Read(void* data, size_t count);
};

struct TSignDataItem {
  std::string ID;                        // ANSI code page
  std::unique_ptr<TMemoryStream> Data;   // may be null
};

class TSignDataTable {
 public:
  // Adds `Data` under `ID` unless an item of that identifier exists. Throws Exception for an
  // identifier that does not convert to the ANSI code page without loss.
  void AddData(BSTR ID, BSTR Data);
  // The item's whole stream decoded from UTF-8; throws Exception when there is no such item.
  std::u16string GetData(BSTR ID) const;
  // The item of `ID`, or null (identifiers that do not convert find nothing).
  TSignDataItem* Find(BSTR ID);
  // Replaces the item's stream by `Signed` and moves the item to the end of the table.
  void Replace(TSignDataItem* Item, std::unique_ptr<TMemoryStream> Signed);
  void Clear() { FItems.clear(); }
  size_t Count() const { return FItems.size(); }
  const TSignDataItem& Item(size_t i) const { return FItems[i]; }

 private:
  TSignDataItem* FindAnsi(const std::string& ID);
  std::vector<TSignDataItem> FItems;
};

// UTF-16 to the ANSI code page; `lossless` tells whether every character had its own mapping.
std::string WideToAnsi(const std::u16string& text, bool* lossless = nullptr);
std::u16string AnsiToWide(const std::string& text);
std::u16string BstrText(BSTR text);
// Identifiers compare as the platform's string list does: without regard to the case of
// letters (ASCII, full-width Latin, Greek, Cyrillic).
bool SameIdentifier(const std::string& a, const std::string& b);

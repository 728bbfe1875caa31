/*
 * Holds a signing object's data items as byte streams keyed by identifiers, along with the
 * conversions between UTF-16, the ANSI code page and UTF-8 that the keys and data need. AddData
 * converts the identifier to ANSI, refusing any that lose characters, and stores the data as
 * UTF-8. Find and GetData convert the identifier the same way and match it with SameIdentifier,
 * which folds case. Replace swaps in the signed bytes and moves the item to the end.
 */
#include "SignData.h"

#include <cstring>

#include "Exceptions.h"
#include "windows.h"

void TMemoryStream::Write(const void* data, size_t count) {
  // Writing past the end grows the buffer, while writing inside it overwrites in place. For
  // example, with Position 3, size 5 and count 4, the buffer grows to 7 bytes and Position ends at
  // 7.
  if (Position + count > Bytes.size()) Bytes.resize(Position + count);
  if (count) std::memcpy(Bytes.data() + Position, data, count);
  Position += count;
}

size_t TMemoryStream::Read(void* data, size_t count) {
  // A position at or beyond the end reads nothing and leaves the position unchanged.
  size_t n = Position < Bytes.size() ? std::min(count, Bytes.size() - Position) : 0;
  if (n) std::memcpy(data, Bytes.data() + Position, n);
  Position += n;
  return n;
}

std::u16string BstrText(BSTR text) {
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

std::string WideToAnsi(const std::u16string& text, bool* lossless) {
  if (lossless) *lossless = true;
  if (text.empty()) return {};
  BOOL used_default = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr,
                              0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), out.data(), n,
                        nullptr, &used_default);
  // A failed conversion, which gives an empty result, also counts as lossy, so AddData refuses
  // such an identifier.
  if (lossless) *lossless = n > 0 && !used_default;
  return out;
}

std::u16string AnsiToWide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::u16string out(n > 0 ? size_t(n) : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

namespace {

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 0x20;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;   // full-width Latin
  if (c >= 0x0391 && c <= 0x03A9) return c + 0x20;   // Greek
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;   // Cyrillic
  // These Cyrillic capitals sit 0x50 below their small letters, so 0x0401 becomes 0x0451. Letters
  // outside the ranges above compare exactly.
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  return c;
}

std::string ToUtf8(const std::u16string& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

bool SameIdentifier(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Identical bytes match at once. Otherwise both strings go to UTF-16, must have the same length,
  // and are then compared character by character after folding.
  std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i)
    if (FoldCase(wa[i]) != FoldCase(wb[i])) return false;
  return true;
}

TSignDataItem* TSignDataTable::FindAnsi(const std::string& ID) {
  for (TSignDataItem& item : FItems)
    if (SameIdentifier(item.ID, ID)) return &item;
  return nullptr;
}

TSignDataItem* TSignDataTable::Find(BSTR ID) {
  bool lossless = true;
  std::string id = WideToAnsi(BstrText(ID), &lossless);
  // An identifier that would lose characters finds nothing, so it can never match a stored key
  // through its replacement characters.
  return lossless ? FindAnsi(id) : nullptr;
}

void TSignDataTable::AddData(BSTR ID, BSTR Data) {
  bool lossless = true;
  std::string id = WideToAnsi(BstrText(ID), &lossless);
  // An identifier that the code page cannot hold would meet other identifiers in its "?"
  // form; refusing it keeps every item under its own key.
  if (!lossless) throw Exception("識別子に使用できない文字が含まれています。");
  // A duplicate identifier is ignored without error, and the first item's data stays.
  if (FindAnsi(id)) return;
  auto stream = std::make_unique<TMemoryStream>();
  std::string bytes = ToUtf8(BstrText(Data));
  stream->Write(bytes.data(), bytes.size());
  FItems.push_back(TSignDataItem{id, std::move(stream)});
}

std::u16string TSignDataTable::GetData(BSTR ID) const {
  TSignDataItem* item = const_cast<TSignDataTable*>(this)->Find(ID);
  if (!item || !item->Data) throw Exception("署名データの取得に失敗しました。");
  // The whole stream, whatever its position; the stream itself is left as it is.
  const std::vector<unsigned char>& b = item->Data->Bytes;
  if (b.empty()) return {};
  const char* p = reinterpret_cast<const char*>(b.data());
  int n = MultiByteToWideChar(CP_UTF8, 0, p, int(b.size()), nullptr, 0);
  std::u16string out(n > 0 ? size_t(n) : 0, u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, p, int(b.size()), out.data(), n);
  return out;
}

void TSignDataTable::Replace(TSignDataItem* Item, std::unique_ptr<TMemoryStream> Signed) {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (&FItems[i] != Item) continue;
    // The ID is moved out before the erase, because erasing destroys the item. A pointer that
    // belongs to no item in this table leaves the table unchanged.
    std::string id = std::move(FItems[i].ID);
    FItems.erase(FItems.begin() + long(i));
    FItems.push_back(TSignDataItem{std::move(id), std::move(Signed)});
    return;
  }
}

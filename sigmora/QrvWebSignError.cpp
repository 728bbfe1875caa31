/*
 * Gives scripts and typed callers read and write access to a result's error code, error text and
 * status, through a dispatch table of three getter and setter pairs. The text is kept in the ANSI
 * code page: it is converted to UTF-16 on each read and back on each write.
 */
#include "QrvWebSignError.h"

#include "SignData.h"

using plat::DispGet;
using plat::DispPut;

const plat::DispTable& TQrvWebSignError::DispatchTable() {
  using T = TQrvWebSignError;
  static const plat::DispMember kMembers[] = {
      DispGet<T, &T::get_ErrorCode>("ErrorCode", 201),
      DispPut<T, &T::put_ErrorCode>("ErrorCode", 201),
      DispGet<T, &T::get_ErrorText>("ErrorText", 202),
      DispPut<T, &T::put_ErrorText>("ErrorText", 202),
      DispGet<T, &T::get_Status>("Status", 203),
      DispPut<T, &T::put_Status>("Status", 203),
  };
  static const plat::DispTable kTable = {kMembers, sizeof kMembers / sizeof kMembers[0]};
  return kTable;
}

HRESULT TQrvWebSignError::get_ErrorCode(LONG* Value) {
  if (!Value) return E_POINTER;
  *Value = FErrorCode;
  return S_OK;
}

HRESULT TQrvWebSignError::put_ErrorCode(LONG Value) {
  FErrorCode = Value;
  return S_OK;
}

// The null check comes before Safe, so a missing out-pointer returns E_POINTER directly.
HRESULT TQrvWebSignError::get_ErrorText(BSTR* Value) {
  if (!Value) return E_POINTER;
  return Safe([&] {
    std::u16string w = AnsiToWide(FErrorText);
    *Value = SysAllocStringLen(w.data(), UINT(w.size()));
    // A failed allocation is thrown as bad_alloc, so it takes the same Safe path as a failing
    // conversion.
    if (!*Value) throw std::bad_alloc();
  });
}

HRESULT TQrvWebSignError::put_ErrorText(BSTR Value) {
  // The lossless flag is not requested here, so characters that the ANSI code page cannot hold are
  // stored as its default character without error.
  return Safe([&] { FErrorText = WideToAnsi(BstrText(Value)); });
}

HRESULT TQrvWebSignError::get_Status(LONG* Value) {
  if (!Value) return E_POINTER;
  *Value = FStatus;
  return S_OK;
}

HRESULT TQrvWebSignError::put_Status(LONG Value) {
  FStatus = Value;
  return S_OK;
}

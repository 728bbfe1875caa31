// Byte streams to and from the component's byte-array variants.
#include <cstring>

#include "EtxSign.h"

VARIANT StreamToByteArray(TMemoryStream& Stream) {
  VARIANT v;
  VariantInit(&v);
  if (Stream.Size() == 0) return v;
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, ULONG(Stream.Size()));
  if (!sa) OleCheck(E_OUTOFMEMORY);
  void* data = nullptr;
  HRESULT hr = SafeArrayAccessData(sa, &data);
  if (FAILED(hr)) {
    SafeArrayDestroy(sa);
    OleCheck(hr);
  }
  Stream.Position = 0;
  Stream.Read(data, Stream.Size());
  SafeArrayUnaccessData(sa);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = sa;
  return v;
}

void ByteArrayToStream(const VARIANT& Data, TMemoryStream& Stream) {
  SAFEARRAY* sa = Data.vt == (VT_ARRAY | VT_UI1) ? Data.parray : nullptr;
  if (!sa || SafeArrayGetDim(sa) != 1) throw EVariantTypeCastError("Invalid variant type conversion");
  LONG lower = 0, upper = -1;
  OleCheck(SafeArrayGetLBound(sa, 1, &lower));
  OleCheck(SafeArrayGetUBound(sa, 1, &upper));
  void* data = nullptr;
  OleCheck(SafeArrayAccessData(sa, &data));
  // The whole array, whatever its lower bound: the caller expects all of the signed data.
  if (upper >= lower) Stream.Write(data, size_t(int64_t(upper) - lower + 1));
  SafeArrayUnaccessData(sa);
}

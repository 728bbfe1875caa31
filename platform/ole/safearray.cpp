// SAFEARRAY: the descriptor is allocated with a hidden prefix that holds the element type
// (where Windows keeps it too), followed by the data block.
#include <cstdlib>
#include <cstring>
#include <new>

#include "oleauto.h"

namespace {

// Sits right in front of the descriptor; pad brings it to 8 bytes so the descriptor after it stays
// aligned.
struct Prefix {
  VARTYPE vt;
  USHORT pad[3];
};

// 0 marks an unsupported type, which SafeArrayCreate rejects.
ULONG ElemSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return sizeof(DECIMAL);
    default: return 0;
  }
}

// FADF_HAVEVARTYPE is set for every type, since the prefix always holds one.
USHORT Features(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN: return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH: return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT: return FADF_VARIANT | FADF_HAVEVARTYPE;
    default: return FADF_HAVEVARTYPE;
  }
}

VARTYPE TypeOf(SAFEARRAY* sa) { return (reinterpret_cast<Prefix*>(sa) - 1)->vt; }

// Product of the element counts of all dimensions; any dimension with 0 elements gives 0.
ULONG Count(SAFEARRAY* sa) {
  ULONG n = 1;
  for (USHORT i = 0; i < sa->cDims; ++i) n *= sa->rgsabound[i].cElements;
  return n;
}

// Offset of an element; `indices` run left to right, rgsabound right to left. The leftmost
// index varies fastest in memory.
bool Offset(SAFEARRAY* sa, const LONG* indices, size_t& out) {
  // With bounds given as 3 by 4 (both from 0), indices (2, 1) give 2 * 1 + 1 * 3 = element 5, then
  // times cbElements.
  size_t off = 0, stride = 1;
  for (int k = sa->cDims - 1; k >= 0; --k) {
    const SAFEARRAYBOUND& b = sa->rgsabound[k];
    LONG idx = indices[sa->cDims - 1 - k];
    // Checked in 64 bits, so idx - lLbound cannot overflow.
    if (idx < b.lLbound || LONGLONG(idx) - b.lLbound >= LONGLONG(b.cElements)) return false;
    off += size_t(idx - b.lLbound) * stride;
    stride *= b.cElements;
  }
  out = off * sa->cbElements;
  return true;
}

// Frees what each element owns, but not the data block.
void ReleaseElements(SAFEARRAY* sa) {
  if (!sa->pvData) return;
  VARTYPE vt = TypeOf(sa);
  ULONG n = Count(sa);
  for (ULONG i = 0; i < n; ++i) {
    char* p = static_cast<char*>(sa->pvData) + size_t(i) * sa->cbElements;
    if (vt == VT_BSTR) SysFreeString(*reinterpret_cast<BSTR*>(p));
    else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
      IUnknown* u = *reinterpret_cast<IUnknown**>(p);
      if (u) u->Release();
    } else if (vt == VT_VARIANT) VariantClear(reinterpret_cast<VARIANT*>(p));
  }
}

// Deep copy: a BSTR by byte length, so odd byte counts and embedded zeros survive; interfaces gain
// a reference; variants go through VariantCopy; other types are raw bytes.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
  if (vt == VT_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
    if (s && !copy) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* u = *static_cast<IUnknown* const*>(from);
    if (u) u->AddRef();
    *static_cast<IUnknown**>(to) = u;
  } else if (vt == VT_VARIANT) {
    // VariantInit first, so VariantCopy finds an empty destination.
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  } else {
    std::memcpy(to, from, size);
  }
  return S_OK;
}

void FreeElement(VARTYPE vt, void* p) {
  if (vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(p));
  else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* u = *static_cast<IUnknown**>(p);
    if (u) u->Release();
  } else if (vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(p));
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  ULONG size = ElemSize(vt);
  // Up to 64 dimensions, which also fits SafeArrayCopy's bounds[64].
  if (!size || dims == 0 || dims > 64 || !bounds) return nullptr;
  // SAFEARRAY itself holds one bound; the others follow it in the same block.
  size_t header = sizeof(Prefix) + sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  char* block = static_cast<char*>(std::calloc(1, header));
  if (!block) return nullptr;
  reinterpret_cast<Prefix*>(block)->vt = vt;
  SAFEARRAY* sa = reinterpret_cast<SAFEARRAY*>(block + sizeof(Prefix));
  sa->cDims = USHORT(dims);
  sa->fFeatures = Features(vt);
  sa->cbElements = size;
  unsigned long long count = 1;
  for (UINT i = 0; i < dims; ++i) {
    // Bounds {A, B, C} in the caller's order are stored as rgsabound {C, B, A}.
    sa->rgsabound[i] = bounds[dims - 1 - i];  // stored right to left
    count *= bounds[i].cElements;
    // At most 2^31 elements; a zero count still gets a one-element block, so pvData is never null.
    if (count > (1ull << 31)) {
      std::free(block);
      return nullptr;
    }
  }
  // calloc zeroes the data, so BSTR and interface slots start null and variants start VT_EMPTY.
  sa->pvData = std::calloc(size_t(count ? count : 1), size);
  if (!sa->pvData) {
    std::free(block);
    return nullptr;
  }
  return sa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower, ULONG elements) {
  SAFEARRAYBOUND b{elements, lower};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* sa) {
  if (!sa) return S_OK;
  if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(sa);
  std::free(sa->pvData);
  // The block begins at the prefix, so it is freed from there.
  std::free(reinterpret_cast<Prefix*>(sa) - 1);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* sa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!sa) return S_OK;
  SAFEARRAYBOUND bounds[64];
  // Undoes the reversal to give SafeArrayCreate the caller's order back.
  for (USHORT i = 0; i < sa->cDims; ++i) bounds[i] = sa->rgsabound[sa->cDims - 1 - i];
  VARTYPE vt = TypeOf(sa);
  SAFEARRAY* copy = SafeArrayCreate(vt, sa->cDims, bounds);
  if (!copy) return E_OUTOFMEMORY;
  ULONG n = Count(sa);
  for (ULONG i = 0; i < n; ++i) {
    size_t off = size_t(i) * sa->cbElements;
    HRESULT hr = CopyElement(vt, static_cast<char*>(sa->pvData) + off,
                             static_cast<char*>(copy->pvData) + off, sa->cbElements);
    if (FAILED(hr)) {
      // Slots not yet copied are still zero, so destroying the copy releases only what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* sa) { return sa ? sa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* sa) { return sa ? sa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* sa, VARTYPE* vt) {
  if (!sa || !vt) return E_INVALIDARG;
  *vt = TypeOf(sa);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* sa, UINT dim, LONG* lower) {
  if (!sa || !lower) return E_INVALIDARG;
  if (dim < 1 || dim > sa->cDims) return DISP_E_BADINDEX;
  *lower = sa->rgsabound[sa->cDims - dim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* sa, UINT dim, LONG* upper) {
  if (!sa || !upper) return E_INVALIDARG;
  if (dim < 1 || dim > sa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = sa->rgsabound[sa->cDims - dim];
  *upper = LONG(LONGLONG(b.lLbound) + LONGLONG(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* sa) {
  if (!sa) return E_INVALIDARG;
  ++sa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* sa) {
  if (!sa) return E_INVALIDARG;
  if (!sa->cLocks) return E_UNEXPECTED;
  --sa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data) {
  if (!sa || !data) return E_INVALIDARG;
  // Access counts as a lock, which SafeArrayUnaccessData drops.
  ++sa->cLocks;
  *data = sa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* sa) { return SafeArrayUnlock(sa); }

HRESULT SafeArrayGetElement(SAFEARRAY* sa, LONG* indices, void* value) {
  if (!sa || !indices || !value) return E_INVALIDARG;
  size_t off;
  if (!Offset(sa, indices, off)) return DISP_E_BADINDEX;
  // The caller owns what is written: a BSTR copy, an interface with a reference added, or a copied
  // VARIANT.
  return CopyElement(TypeOf(sa), static_cast<char*>(sa->pvData) + off, value, sa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* sa, LONG* indices, void* value) {
  if (!sa || !indices) return E_INVALIDARG;
  size_t off;
  if (!Offset(sa, indices, off)) return DISP_E_BADINDEX;
  VARTYPE vt = TypeOf(sa);
  char* slot = static_cast<char*>(sa->pvData) + off;
  // Scratch space for the largest element type.
  alignas(16) char fresh[sizeof(VARIANT) > sizeof(DECIMAL) ? sizeof(VARIANT) : sizeof(DECIMAL)];
  if (vt == VT_BSTR) {
    // A BSTR element is passed as the string itself, not a pointer to it.
    BSTR s = static_cast<BSTR>(value);
    HRESULT hr = CopyElement(vt, &s, fresh, sa->cbElements);
    if (FAILED(hr)) return hr;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    // The interface is passed as the pointer itself; null is stored as null.
    IUnknown* u = static_cast<IUnknown*>(value);
    CopyElement(vt, &u, fresh, sa->cbElements);
  } else {
    if (!value) return E_INVALIDARG;
    HRESULT hr = CopyElement(vt, value, fresh, sa->cbElements);
    if (FAILED(hr)) return hr;
  }
  // The old element is released only after its copy exists, so a failed copy leaves the slot
  // untouched.
  FreeElement(vt, slot);
  std::memcpy(slot, fresh, sa->cbElements);
  return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* sa, SAFEARRAYBOUND* last_dim) {
  if (!sa || !last_dim) return E_INVALIDARG;
  if (sa->cLocks) return DISP_E_ARRAYISLOCKED;
  // The rightmost dimension (stored first, slowest in memory) changes; elements past the new
  // end are released.
  ULONG old_count = Count(sa);
  // rgsabound[0] is the rightmost dimension, which varies slowest, so changing its count only cuts
  // or extends the end of the block while every other element keeps its offset.
  SAFEARRAYBOUND& b = sa->rgsabound[0];
  ULONG inner = 1;
  for (USHORT i = 1; i < sa->cDims; ++i) inner *= sa->rgsabound[i].cElements;
  ULONG new_count = inner * last_dim->cElements;
  VARTYPE vt = TypeOf(sa);
  // Elements past the new end are released before realloc shrinks the block.
  for (ULONG i = new_count; i < old_count; ++i)
    FreeElement(vt, static_cast<char*>(sa->pvData) + size_t(i) * sa->cbElements);
  void* data = std::realloc(sa->pvData, size_t(new_count ? new_count : 1) * sa->cbElements);
  if (!data) return E_OUTOFMEMORY;
  // The new tail is zeroed, so new slots start empty.
  if (new_count > old_count)
    std::memset(static_cast<char*>(data) + size_t(old_count) * sa->cbElements, 0,
                size_t(new_count - old_count) * sa->cbElements);
  sa->pvData = data;
  // The new lower bound is taken as well as the new count.
  b = *last_dim;
  return S_OK;
}

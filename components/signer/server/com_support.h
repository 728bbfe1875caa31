// Small helpers of the COM face: the module's lock count, error information for a failure,
// and byte arrays in variants.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ole.h"

namespace signer_com {

plat::ComModule& Module();

// Sets the thread's error information (source "Signer", `description`) and returns `hr`.
HRESULT Fail(HRESULT hr, const std::string& description);

// The bytes of a one-dimensional VT_UI1 array (also by reference), whatever its lower bound.
// Anything else, an empty variant included, gives false.
bool BytesFromVariant(const VARIANT& v, std::vector<unsigned char>& out);
// A VT_ARRAY | VT_UI1 variant with bounds 0 .. size-1; false when out of memory.
bool VariantFromBytes(std::span<const unsigned char> bytes, VARIANT* out);

// Copies a BSTR to UTF-8; used also for secrets, which the caller wipes.
std::string Utf8(BSTR text);

}  // namespace signer_com

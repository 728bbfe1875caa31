// Base64 text to bytes, as print documents arrive: the standard alphabet, "=" padding at the
// end only (or none), and line breaks or blanks between characters skipped.
#pragma once

#include <cstddef>
#include <vector>

#include "bytebuffer.h"

namespace reportengine {

// Decodes `count` UTF-16 units, or `count` 8-bit characters, into `out` (replacing its
// contents). False, with `out` empty, for any other character, padding inside the text, a
// lone last character or padding after too few characters. An empty or blank text decodes to
// no bytes.
bool DecodeBase64(const char16_t* text, size_t count, ByteBuffer& out);
bool DecodeBase64(const char* text, size_t count, ByteBuffer& out);

}  // namespace reportengine

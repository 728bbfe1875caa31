// Numbers as texts with thousands separators, and back.
#pragma once

#include <stdint.h>

// The absolute value divided by `unit` (0 or less counts as 1), rounded up, with "," between
// every group of three digits and "-" for a negative value. Returns `text` (at least 32 bytes).
char* FormatNumberComma(char* text, int64_t value, int64_t unit);
// The number in the first 32 bytes of `text`, commas left out, times `unit` (0 or less: 1).
int64_t ParseNumberComma(const char* text, int64_t unit);

// Whole numbers read from the service's replies.
#pragma once

#include <cstdint>

// Reads `text` as a decimal number: blanks, an optional sign, digits, blanks, nothing else.
// 1 and *value set; 0 (*value untouched) when the text is no such number (null, true, an empty
// or other text, a fraction) or the number does not fit in 32 bits. A status that reads as 0
// means success: a value that only looks like nothing must never pass for it, nor a wrapped or
// clipped number for another one.
int ReplyInt_Parse(const char* text, int32_t* value);
// Reads the leading decimal number of `text`, for the entries' fields: blanks, an optional sign,
// then digits up to the first other character; a text without leading digits reads as 0. 1 and
// *value set; 0 when the number does not fit in 32 bits (*value untouched).
int ReplyInt_Leading(const char* text, int32_t* value);
// As ReplyInt_Leading, but a number past 32 bits reads as INT32_MIN or INT32_MAX by its sign
// (and 0 is returned), for a field where no value that far out is valid and 0 would say what the
// value never said ("no tray", "not printed yet").
int ReplyInt_LeadingOrEnd(const char* text, int32_t* value);

// Whole numbers read from the service's replies.
#pragma once

#include <cstdint>

// Reads the leading decimal number of `text`: blanks, an optional sign, then digits up to the
// first other character; a text without leading digits reads as 0. 1 and *value set; 0 when
// the number does not fit in 32 bits (*value untouched): the reply's value is then not usable,
// where a wrapped or clipped number would pass for another one.
int ReplyInt_Parse(const char* text, int32_t* value);

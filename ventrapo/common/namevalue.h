// One name=value; pair of a parameter text.
#pragma once

// Writes "name=value;" or, unless `quote` is a blank, "name=<q>value<q>;", taking the first
// `n` bytes of the value (at most 1023).
void FormatNameValue(char* out, const char* name, const char* value, int n, char quote);

// What the plain and the pooled split share: choosing the scanner and the blank merge.
#pragma once

#include "tokenlist.h"

typedef int (*TokenScanner)(const char*, char*, const char*, const char**, char);

TokenScanner TokenList_ChooseScanner(int flags, bool escapes);

// The blank merge: after a token ended by a space or a tab, an empty token ended by another
// delimiter hands that delimiter to the node before, so "key = value" reads like "key=value".
// A token of nothing but spaces and tabs counts as empty here: in a JSON piece the blank is no
// delimiter, so "key" : "value" leaves the blank between the closing quote and the colon as a
// token of its own, and without this the key would lose its colon. Clears `raw` when it merges.
void TokenList_BlankMerge(int flags, int delimiter, char* raw, TokenNode* lastMade);

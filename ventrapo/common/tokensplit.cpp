// What the plain and the pooled split share: choosing the scanner and the blank merge.
#include "tokensplit.h"

#include "gettoken.h"

TokenScanner TokenList_ChooseScanner(int flags, bool escapes) {
  if ((flags & TOKENLIST_SJIS) == 0) return GetToken;
  if (escapes && (flags & TOKENLIST_ESCAPE) != 0) return GetTokenSjisEsc;
  return GetTokenSjis;
}

void TokenList_BlankMerge(int flags, int delimiter, char* raw, TokenNode* lastMade) {
  if ((flags & 0x0F) != 1) return;
  if (delimiter == ' ' || delimiter == '\t') return;
  if (lastMade == nullptr || (lastMade->after != ' ' && lastMade->after != '\t')) return;
  for (const char* p = raw; *p; p++) {
    if (*p != ' ' && *p != '\t') return;
  }
  lastMade->after = (unsigned char)delimiter;
  raw[0] = 0;
}

// Scanning one token of a text up to a delimiter, outside a quote character.
#pragma once

// `token` holds strlen(source) + 1 bytes. Returns the delimiter met (as an unsigned byte), the
// byte after a closing quote, or 0 at the end of the source; `*rest` is where to go on from.
// A quote character of 0 means no quoting.
int GetToken(const char* source, char* token, const char* delimiters, const char** rest, char quote);
// Delimiters count only as single-byte characters: a Shift-JIS trail byte such as 0x5C stays in
// the token.
int GetTokenSjis(const char* source, char* token, const char* delimiters, const char** rest,
                 char quote);
// As GetTokenSjis, and a single-byte backslash takes the next byte literally (and is dropped).
int GetTokenSjisEsc(const char* source, char* token, const char* delimiters, const char** rest,
                    char quote);

// A small table of names: 64 entries of at most 31 characters; an empty entry is free.
#pragma once

extern char g_NameTable[64][32];

int NameTable_Clear(void);
// 1 when an entry equals the name (exact compare); else 0, storing it in the first free entry
// when there is one. -1 for a name longer than 31 characters (or null): not stored.
int NameTable_Add(const char* name);
// Empties the first entry equal to the name. 0.
int NameTable_Remove(const char* name);

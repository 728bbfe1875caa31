// Emptying a text.
#pragma once

int StrClear(char* text);

// Emptying a text.
#include "strclear.h"

int StrClear(char* text) {
  text[0] = 0;
  return 0;
}

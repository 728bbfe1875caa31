// A terminal-session helper without the two decorated functions: it has them only under their
// plain names, which callers do not look up.
extern "C" __attribute__((visibility("default"))) int GetClientNameEx(char* buf) {
  buf[0] = 'X';
  buf[1] = 0;
  return 1;
}
extern "C" __attribute__((visibility("default"))) int IsMetaFrame(void) { return 1; }

// A terminal-session helper that answers from its environment: ZORVEX_TEST_ANSWER (the client
// name function's result, "0x101" allowed), ZORVEX_TEST_NAME (written when set, even empty) and
// ZORVEX_TEST_METAFRAME.
#include <cstdlib>
#include <cstring>

#if defined(__i386__)
#define CALLEE_POPS __attribute__((stdcall))
#else
#define CALLEE_POPS
#endif

namespace {
int Number(const char* name) {
  const char* v = getenv(name);
  return v ? static_cast<int>(strtol(v, nullptr, 0)) : 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int CALLEE_POPS AnswerName(char* buf) __asm__(
    "_3FGetClientNameEx_40_40YGHPAD_40Z");
int CALLEE_POPS AnswerName(char* buf) {
  if (const char* name = getenv("ZORVEX_TEST_NAME")) {
    size_t len = strnlen(name, 511);
    memcpy(buf, name, len);
    buf[len] = 0;
  }
  return Number("ZORVEX_TEST_ANSWER");
}

extern "C" __attribute__((visibility("default"))) int AnswerMetaFrame(void) __asm__("_3FIsMetaFrame_40_40YAHXZ");
int AnswerMetaFrame(void) { return Number("ZORVEX_TEST_METAFRAME"); }

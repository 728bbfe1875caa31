// Exports for the run-time loading tests: a plain name, and a decorated name in escaped form.
extern "C" __attribute__((visibility("default"))) int Plain(void) { return 11; }

extern "C" __attribute__((visibility("default"))) int DecoratedAnswer(void) __asm__("_3FDeco_40_40YAHXZ");
int DecoratedAnswer(void) { return 22; }

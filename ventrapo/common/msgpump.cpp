// One message of any window of the calling thread, taken off its queue and dispatched.
#include "msgpump.h"

#include "winmessage.h"

long PumpMessage(void) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
  TranslateMessage(&msg);
  return static_cast<long>(DispatchMessageA(&msg));
}

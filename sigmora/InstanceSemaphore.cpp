#include "InstanceSemaphore.h"

void TInstanceSemaphore::Acquire() {
  FHandle = CreateSemaphoreA(nullptr, 0, 100, "Sigmora");
  ReleaseSemaphore(FHandle, 1, nullptr);
}

void TInstanceSemaphore::GiveBack() {
  if (!FHandle) return;
  // The first wait takes this object's count back; a second one that also succeeds means the
  // count was higher, and the semaphore is released again at once so the count is unchanged.
  if (WaitForSingleObject(FHandle, 0) == WAIT_OBJECT_0) {
    if (WaitForSingleObject(FHandle, 0) == WAIT_OBJECT_0) ReleaseSemaphore(FHandle, 1, nullptr);
  }
  CloseHandle(FHandle);
  FHandle = nullptr;
}

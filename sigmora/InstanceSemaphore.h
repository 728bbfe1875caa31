// Each signing object's count on the named semaphore "Sigmora", which counts live signing
// objects across processes. Nothing reads the count; failures are not reported.
#pragma once

#include "windows.h"

class TInstanceSemaphore {
 public:
  // Creates (or opens) the semaphore and adds this object's one.
  void Acquire();
  // Takes this object's one back and closes the handle; later calls do nothing.
  void GiveBack();
  bool Held() const { return FHandle != nullptr; }

 private:
  HANDLE FHandle = nullptr;
};

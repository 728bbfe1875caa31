// The control's final construction creates the job store and its final release frees it.
#include "sharedmem.h"

#include "batprnlist.h"
#include "inetsvr.h"
#include "rsidatas.h"

int SharedMem_Init(void) {
  BatPrnList_Init();
  RSIDatas_CreateLock();
  RSIDatas_Init();
  // From here on the HTTP client writes its detailed exchange lines.
  g_InetLogOn = 1;
  return 0;
}

int SharedMem_Term(void) {
  RSIDatas_FreeAll();
  BatPrnList_Clear();
  RSIDatas_DeleteLock();
  BatPrnList_Term();
  return 0;
}

int SharedMem_Reset(void) {
  // The list lock and the store lock are never held together: the list is emptied and its
  // generation raised first, then the store is emptied under its own lock.
  BatPrnList_Reset();
  RSIDatas_FreeAll();
  return 0;
}

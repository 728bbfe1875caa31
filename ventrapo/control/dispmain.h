// The display thread of the control's status window (the request block it serves is in
// dispthread.h).
#pragma once

class Cpelboprn;

// 0 started, 40 a display thread is recorded already, -1 no thread.
int Make_ThreadMain(Cpelboprn* control);
void thread_main(void* control);
// Whether the display thread ends at its next poll: the run's end flags, the close button or its
// stop request. One that does is still recorded until then, yet no use to a new job.
bool ThreadMain_Leaving(const Cpelboprn* control);
// Draws the failed-job detail list into list view 210 and its summary into item 214.
void DrawErrorList(Cpelboprn* control);

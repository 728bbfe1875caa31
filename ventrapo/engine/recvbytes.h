// The bytes received (DispReq_ShowReceivedBytes), shown while a front thread (the batch print run's list phase, the PDF
// download) waits for its data thread in slot 1.
//
//   StartReceiveCount();                     // before slot 1's thread starts
//   int shown = ShowNothingReceivedYet();    // 71: no display thread takes the requests
//   int stopped = FollowDataThreadBytes();   // returns once slot 1's thread has ended
//   ShowFinalReceivedBytes();
//   if (stopped != 0) result = stopped;     // the stop button was pressed
#pragma once

#include <stdint.h>

// Polling step of the front threads, in milliseconds.
#define FRONT_POLL_MS 20

// The count at 0 for the data thread about to start. The last exchange of an earlier job (its
// last report, its registration) left the length of its reply there, which this job's first
// screen would show until the data thread's request began.
void StartReceiveCount(void);

// The display thread reads the message only while a redraw is pending, and redraws of the byte
// count are not waited for: the text is changed only when no redraw is pending, so that it
// never changes under the reader.
bool DispMessageFree(void);
// Waits as a display request does; a display thread that is gone reads nothing any more.
void WaitDispMessageFree(void);

// The receive screen's first count, "(0バイト受信)", with a redraw that is waited for: it tells
// the front thread whether a display thread takes its requests, and unlike a click reset it
// keeps a stop clicked as soon as the screen showed its button. 0, or 71 when not taken.
int ShowNothingReceivedYet(void);
// Shows the byte count as it grows until slot 1's thread has ended; the stop button asks slot 1
// to stop. ERR_RECEIVE_CANCELLED when the button was pressed, else 0.
int FollowDataThreadBytes(void);
// The count once the data thread has ended, after any redraw still pending.
void ShowFinalReceivedBytes(void);

// The job error codes' texts as the status window shows them.
#pragma once

// Size of the message and detail buffers that the callers pass to MakeErrorMessage.
#define ERROR_MESSAGE_SIZE 256

// The constant text of `code`, or the general text for a code without one of its own.
const char* GetErrorMessage(int code);
// Fills `message` (ERROR_MESSAGE_SIZE bytes; a longer message is cut at a character border).
// An empty `detail` (ERROR_MESSAGE_SIZE bytes) first receives the current local time.
void MakeErrorMessage(char* message, int code, char* detail);

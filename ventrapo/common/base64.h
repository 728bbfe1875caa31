// Base64 in two alphabets: the standard one (ending in '+' and '/') that the print data and the
// uploaded files travel in, and a variant with '-' for 63 used inside escaped wide text.
#pragma once

#include <cstddef>

// Bytes the caller must give Base64Encode/Base64EncodeMod for `length` input bytes: twice the
// length plus 17. 0 when that size cannot be represented (the encoders then refuse the data).
size_t Base64BufferSize(size_t length);

// Bytes of the standard text of `length` input bytes and its terminator: four characters for
// every three bytes begun, plus one. 0 when that size cannot be represented.
size_t Base64TextSize(size_t length);

char Base64EncodeChar(int value);
void Base64Encode(const void* data, size_t length, char* text);
// The same text into a buffer of Base64TextSize(length) bytes: the text and its terminator are
// written, nothing else is touched, so the buffer needs no clearing first.
void Base64EncodeText(const void* data, size_t length, char* text);
int Base64DecodeChar(int ch, int* pad);
void Base64Decode(const char* text, void* data, size_t* length);

char Base64EncodeCharMod(int value);
void Base64EncodeMod(const void* data, size_t length, char* text);
int Base64DecodeCharMod(int ch, int* pad);
void Base64DecodeMod(const char* text, void* data, size_t* length);

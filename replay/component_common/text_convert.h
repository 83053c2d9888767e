// Conversions between the ANSI code page and UTF-8, and the escaping of transcript texts.
#pragma once

#include <windows.h>

#include "orvbase/orv_string.h"

// Converts an ANSI text into UTF-8 in a caller's zero-filled buffer of `outSize` bytes
// (3 x length + 3 holds any text); writes nothing for a null text or buffer.
void RVPAnsiToUtf8(const char* text, char* out, DWORD outSize);
// Converts `length` UTF-8 bytes into the ANSI code page in a caller's zero-filled buffer
// of `outSize` bytes (2 x length + 1 holds any text).
void RVPUtf8ToAnsi(const char* text, DWORD length, char* out, DWORD outSize);

// Markup escape of a transcript text, ampersands first.
void RVPEscapeMarkup(ORVString& text);
// Every line break of a transcript text becomes the escaped break tag.
void RVPEscapeLineBreaks(ORVString& text);

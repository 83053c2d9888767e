// Text that the metafile players meet becomes text objects whose characters live in string
// resources and whose font lives in a text-format resource; every font and character drawn
// is recorded in the working page's font set and the document's font list.
#pragma once

#include <windows.h>

class CPDDocument;
class CPDFontUsage;
class CPDTableShape;

// The font that text is drawn in, as the players realise it; sizes in twips.
struct PDFontRequest {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int weight = FW_NORMAL;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE strikeOut = 0;
    BYTE styleFlag7 = 0;
    BYTE styleFlag6 = 0;
    BYTE charSet = 0;
    int averageWidth = 0;
    int externalLeading = 0;
    const char* face = "";
    BYTE variant = 0;
};

// One run of text and what draws it. box is all zero when the record has none.
struct PDTextRun {
    int x = 0;
    int y = 0;
    DWORD count = 0;
    WCHAR* chars = nullptr;  // replaced in place (bullets, right-to-left order)
    DWORD options = 0;
    RECT box{};
    LONG* advances = nullptr;  // count entries, or none
    COLORREF background = 0;
    COLORREF text = 0;
    DWORD align = 0;
    int backgroundMode = TRANSPARENT;
    WORD extra = 0;
    DWORD rop3 = 0;
    int brushKind = 0;
    const void* brush = nullptr;
    DWORD brushBytes = 0;
};

// Appends a text object, or a pattern fill for an empty opaque box; false without a current
// font or when the box needs a brush that is missing; true when there is nothing to draw.
bool BuildTextObject(const PDTextRun& run, CPDDocument* doc, CPDTableShape* target);
// kind 0: 8-bit characters, 1: UTF-16; both up to their terminating zero. −1 when none is made.
int AddStringObject(const void* chars, int length, int kind, CPDDocument* doc);
// The same for exactly count characters, zeros included (the codes of a text object).
int AddStringChars(const void* chars, DWORD count, int kind, CPDDocument* doc);
// The string resources the converters point their records at; -1 for no text.
int AddWideStringObject(const WCHAR* text, CPDDocument* doc);
int AddAnsiStringObject(const char* text, CPDDocument* doc);
bool AddFontUsageObject(const PDFontRequest& font, CPDDocument* doc, CPDFontUsage** usage, DWORD* formatKey);
bool SelectDocFont(CPDDocument* doc, CPDFontUsage* usage, DWORD formatKey);
// Exactly (case-sensitive) the face of an installed family.
bool FontFamilyInstalled(HDC dc, const char* face);
void SubstituteBulletChars(WCHAR* chars, DWORD count);
// Logical order in, visual order out, for a line read right to left; companions follow their
// characters. False when the text is missing or shorter than two characters.
bool ReorderRightToLeftRun(WCHAR* chars, DWORD count, LONG* companions, bool lookAhead);

#pragma once
// An imported text frame turned into page objects: the body, its ruler and paragraph frames,
// the text objects of every run and bullet, the fonts they are drawn in, numbered bullets and
// the markers of header and footer placeholders.
#include <windows.h>

#include <string>

#include "pres_records.h"

class CPDDocument;
class CPDFontUsage;

// What the conversion of one frame knows of its slide.
struct PDTextConvertContext {
    const ImportedHeadersFooters* headersFooters = nullptr;  // null: no field is shown
    int slideNumber = 0;
    bool importing = false;  // the viewer imports: printable ranges go into the embedded fonts
};

// Key of the text body made of the frame, -1 when nothing was made.
LONG ConvertImportedTextFrame(const ImportedTextFrame& frame, const ImportedShape& shape, CPDDocument* document,
                              const PDTextConvertContext& context);

// The run's text as it is laid out: a final CR or LF dropped, no-break and ideographic spaces
// made plain spaces.
std::u16string NormalizeRunText(const WCHAR* text, LONG length);
// Every advance gets an equal share (truncated) of target - measured; false (nothing changed)
// without characters.
bool ShareWidthDifference(LONG* advances, int count, int target, int measured);
// How far a raised or lowered run's text moves down (negative: up), in the font's units.
int ScriptBaselineShift(const ImportedFont& font, int tmHeight);
// Keys of a text object whose characters become a string resource: -1 when nothing is made.
// `flags` is the alignment byte, `options` the string flags of the text record.
int BuildTextObjectForRun(int x, int y, int count, const WCHAR* text, const LONG* advances, DWORD background,
                          DWORD color, BYTE flags, BYTE options, CPDDocument* document, int line, BYTE meetingField,
                          bool importing);

// Fonts.
BYTE LanguageToCharset(LONG languageId);
// The face that a run in that set asks for (before the system's answer).
std::string ImportFontFace(const ImportedFont& font, BYTE charset);
// Key of the text-format object of the run's font, 0xFFFFFFFF when none was made; the pair is
// made current by the caller.
DWORD MapImportFont(CPDDocument* document, CPDFontUsage** usage, const ImportedFont& font, BYTE charset, int angle,
                    bool vertical, bool arabic);
bool ResolveInstalledFace(const ImportedFont& font, LONG* charset);
bool ReadFontSubstitutes(const char* face);
// How many of the characters fit in `available` (logical units) in the context's font; their
// extent goes to `extent`. On Windows 9x the text is measured as the set's bytes, a character at
// a time taken off its end until it fits.
int MeasureTextFit(HDC dc, const WCHAR* text, int count, BYTE charset, int available, int* extent);
// Whether every character of the text but spaces has an outline of its own in the face at that
// set: none, or the face's missing-glyph outline, fails. On Windows 9x whether the text
// encodes in the set (`CanEncodeText`).
bool FontHasGlyphs(const char* face, BYTE charset, const WCHAR* text, int count);
// Whether the text converts to the set's code page without a default character; failing that,
// set 0 takes the characters of Windows-1252 and set 2 those of U+F000 to U+F0FE.
bool CanEncodeText(const WCHAR* text, int count, BYTE charset);

// Numbered bullets.
std::u16string FormatRomanNumber(unsigned number, bool upper);
std::u16string FormatCjkNumber(unsigned number, bool tensForm);
std::u16string FormatBulletNumber(const ImportedBullet& bullet, bool rightToLeft);
const char* FaceForNumberStyle(const ImportedFont* font, const ImportedFont* fallback, LONG style);
// The ASCII stand-in of a bullet character, 0 when it has none.
WCHAR MapBulletCharToAscii(WCHAR c);
void FoldBulletChars(WCHAR* text, int count);
// A bullet character below 255 as Unicode in its character set; others are kept.
WCHAR BulletCharToUnicode(WCHAR c, BYTE set);
bool IsCodePage1252Text(const WCHAR* text, int count);

// Header and footer placeholders (types 13 slide number, 14 header, 15 footer, 16 date).
bool IsFieldPlaceholderShown(LONG placeholderType, const ImportedHeadersFooters& settings);
bool HasFieldMarker(const ImportedHeadersFooters& settings, const WCHAR* text, int count);
// The date text of a format (1-13) at that time; empty for any other format.
std::u16string FormatDateText(LONG format, const SYSTEMTIME& time);
// The run's markers replaced; true when its text changed (the new text is the run's, PDAlloc).
bool FormatDateTimeField(LONG placeholderType, const ImportedHeadersFooters& settings, int slideNumber,
                         ImportedRun* run);
// The clock that date fields read (UTC); null puts back the system's.
using PDImportClock = void (*)(SYSTEMTIME* out);
void PDSetImportClock(PDImportClock clock);

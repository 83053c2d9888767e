// The text primitive: a text run's drawing record, the entry that resolves its face, and
// the worker that draws it with the embedded-font renderer or a system font.
#pragma once

#include <windows.h>

#include <string>

class IPDObjectPage;
class CPDTextFormatObject;
struct PDTextFormatRecord;

// A LOGFONT from a text format with TrueType output precision; the face is cut to fit.
LOGFONTA PDFormatLogFont(const PDTextFormatRecord& format, LONG height, LONG width, LONG escapement,
                         const char* face, bool styled);
// The face name (at most 31 characters) of the object the format's font key names: a
// string holding the name, or an embedded font reference whose usage holds it. False when
// the key names nothing; the object found is kept with the format. A font-usage object that
// an importer gave the format names its face too.
bool PDFormatFaceName(CPDTextFormatObject* format, IPDObjectPage* page, std::string* face);

struct PDTextDrawRecord {
    WORD stringFlags = 0;
    int options = 0;
    int count = 0;
    BYTE alignment = 0;
    const void* chars = nullptr;
    CPDTextFormatObject* format = nullptr;
    const LONG* advances = nullptr;
    double xScale = 1.0;
    double yScale = 1.0;
};

// Rotation flag 0: the run is drawn upright and its origin turned about the centre by the
// format's escapement; 1: the renderer turns the run itself.
bool DrawTextRecord(HDC* dc, POINT origin, POINT centre, DWORD background, DWORD text,
                    const PDTextDrawRecord& record, BYTE rotate, IPDObjectPage* page);
bool GdiDrawTextRun(HDC* dc, POINT origin, POINT size, POINT centre, COLORREF background, COLORREF text,
                    const char* face, const PDTextDrawRecord& record, BYTE rotate);

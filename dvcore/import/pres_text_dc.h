#pragma once
// The memory context in which imported text is measured: one font at a time, at the em the page
// draws, in twips, with nothing added between characters.
#include <windows.h>

#include <string>

class PDImportTextDc {
public:
    PDImportTextDc();
    ~PDImportTextDc();
    PDImportTextDc(const PDImportTextDc&) = delete;
    PDImportTextDc& operator=(const PDImportTextDc&) = delete;

    bool Select(const LOGFONTA& font);
    HDC Dc() const { return m_dc; }
    TEXTMETRICA Metrics() const;
    std::string Face() const;
    bool IsOutline() const;
    UINT Selection() const;

private:
    void Release();
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

LOGFONTA PDImportLogFont(int height, int weight, bool italic, bool underline, BYTE set, const char* face);
// The set a face is installed in (the first answered), else that of any face of `requested`,
// else 255.
int PDImportFaceCharset(const char* face, int requested);
// Whether an installed font of the face serves the set.
bool PDImportFaceServes(const char* face, int set);
// Windows-1252, with its unassigned bytes and 0x8E kept at their own values.
WCHAR PDCodePage1252ToUnicode(BYTE b);

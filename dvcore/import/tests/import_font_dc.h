// A memory context measuring in a face at the 20-point em the importer asks for (in twips), as
// the text conversion's own context does.
#pragma once

#include <cstring>

#include "win32/gdi.h"
#include "win32/gdi_text.h"

class ImportTestFontDc {
public:
    explicit ImportTestFontDc(const char* face) {
        SetMapMode(m_dc, MM_ANISOTROPIC);
        LOGFONTA lf{};
        lf.lfHeight = -400;
        lf.lfWeight = FW_NORMAL;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        m_font = CreateFontIndirectA(&lf);
        m_old = SelectObject(m_dc, m_font);
    }
    ~ImportTestFontDc() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    ImportTestFontDc(const ImportTestFontDc&) = delete;
    ImportTestFontDc& operator=(const ImportTestFontDc&) = delete;
    HDC Dc() const { return m_dc; }

private:
    HDC m_dc = CreateCompatibleDC(nullptr);
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

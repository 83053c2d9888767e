// A white 32-bit surface for drawing tests, read back as 0xRRGGBB pixels, and a document
// with a page that shapes and their properties live on.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "shape_objects.h"

class DrawingSurface {
public:
    DrawingSurface(int width, int height) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_pixels), nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        Clear();
    }
    ~DrawingSurface() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    void Clear() { PatBlt(m_dc, 0, 0, m_width, m_height, WHITENESS); }
    // Maps twips to pixels: 15 twips a pixel.
    void MapTwips() {
        SetMapMode(m_dc, MM_ANISOTROPIC);
        SetWindowExtEx(m_dc, 1440, 1440, nullptr);
        SetViewportExtEx(m_dc, 96, 96, nullptr);
    }
    DWORD At(int x, int y) const {
        GdiFlush();
        return m_pixels[y * m_width + x] & 0xFFFFFF;
    }
    std::vector<DWORD> Pixels() const {
        GdiFlush();
        std::vector<DWORD> out(m_pixels, m_pixels + m_width * m_height);
        for (DWORD& p : out) {
            p &= 0xFFFFFF;
        }
        return out;
    }
    // The number of states SaveDC has stacked.
    int SaveDepth() {
        const int level = SaveDC(m_dc);
        RestoreDC(m_dc, level);
        return level - 1;
    }
    HDC* Dc() { return &m_dc; }
    HDC Handle() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_pixels = nullptr;
};

inline constexpr DWORD kWhite = 0xFFFFFF;
inline constexpr DWORD kBlue = 0x0000FF;
inline constexpr DWORD kBlack = 0x000000;

// A document whose working page holds the objects that shapes and composites look up.
class ShapePage {
public:
    ShapePage() { m_page = m_doc.NewPage(); }

    DWORD Add(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kTestPageKind, false));
    }
    DWORD AddSolidFill(BYTE red, BYTE green, BYTE blue) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, red, green, blue, 0};
        fill->SetRecord(record);
        return Add(fill);
    }
    DWORD AddLine(WORD width, BYTE variant = 1, BYTE red = 0, BYTE green = 0, BYTE blue = 0) {
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, 1, variant, 0, 0, 0, red, green, blue};
        PDSetU16(record, kPDLineWidth, width);
        line->SetRecord(record);
        return Add(line);
    }
    // A plain autoshape of the type with the given placement and properties.
    CPDPlainAutoShape* AddAutoShape(BYTE type, DWORD size, DWORD fill, DWORD line) {
        auto* shape = new CPDPlainAutoShape();
        shape->SetShapeType(&type);
        shape->SetSize(size);
        shape->SetFillKey(fill);
        shape->SetLineKey(line);
        Add(shape);
        // Properties resolve on this page, not on the document's current one.
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        return shape;
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
};

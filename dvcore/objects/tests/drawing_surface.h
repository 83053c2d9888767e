// A white 32-bit surface for drawing tests, read back as 0xRRGGBB pixels, and a document
// with a page that shapes and their properties live on.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "../../document/tests/document_fixture.h"
#include "shape_objects.h"

class DrawingSurface {
public:
    DrawingSurface(int width, int height) : m_canvas(width, height, 32) { Clear(); }

    void Clear() { m_canvas.Clear(); }
    // Maps twips to pixels: 15 twips a pixel.
    void MapTwips() {
        SetMapMode(Handle(), MM_ANISOTROPIC);
        SetWindowExtEx(Handle(), 1440, 1440, nullptr);
        SetViewportExtEx(Handle(), 96, 96, nullptr);
    }
    DWORD At(int x, int y) const {
        GdiFlush();
        return Rows()[y * Width() + x] & 0xFFFFFF;
    }
    std::vector<DWORD> Pixels() const {
        GdiFlush();
        std::vector<DWORD> out(Rows(), Rows() + Width() * Height());
        // Through a plain pointer: the tests are built unoptimised, where an iterator loop
        // over a page's pixels costs calls a pixel.
        DWORD* p = out.data();
        for (size_t i = 0, n = out.size(); i < n; ++i) {
            p[i] &= 0xFFFFFF;
        }
        return out;
    }
    // The number of states SaveDC has stacked.
    int SaveDepth() {
        const int level = SaveDC(Handle());
        RestoreDC(Handle(), level);
        return level - 1;
    }
    HDC* Dc() { return m_canvas.DcAddress(); }
    HDC Handle() const { return m_canvas.Dc(); }
    int Width() const { return m_canvas.Width(); }
    int Height() const { return m_canvas.Height(); }

private:
    // The pixels row after row: at 32 bits a pixel the rows have no padding.
    const DWORD* Rows() const { return reinterpret_cast<const DWORD*>(m_canvas.Bits()); }

    MemoryCanvas m_canvas;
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

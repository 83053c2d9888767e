// Pages whose text draws in a font the document embeds, for tests that open, show, print
// or share such documents: the font's usage and package stored as a page's shared font
// reference, as recorded page fonts are, and a shape whose text body holds one run in it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "../../fonts/font_objects.h"
#include "../../fonts/font_sets.h"
#include "../../fonts/tests/package_builder.h"
#include "../../model/memory.h"
#include "../../objects/record_fields.h"
#include "../../objects/composite_object.h"
#include "../../objects/page_resources.h"
#include "../../objects/shape_objects.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"
#include "../../objects/text_object.h"
#include "../document.h"
#include "../page.h"

// A box font of the characters under the face (a package lists them in the order of their
// codes): boxes 768 of 2048 units wide and 1400 high, each half an em apart, the space an
// empty glyph.
inline pdtest::PackageRecipe EfBoxFont(const std::string& face, const std::u16string& codes) {
    pdtest::PackageRecipe recipe;
    recipe.faceName = face;
    std::u16string sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    for (char16_t code : sorted) {
        pdtest::CharRecipe c;
        c.code = code;
        if (code == u' ') {
            c.kind = pdtest::GlyphKind::Empty;
        }
        recipe.chars.push_back(c);
    }
    return recipe;
}

// Stores the font on the page as recorded page fonts are stored: its usage (every code the
// package holds) and a font reference carrying the package, both shared.
inline void EfAddEmbeddedFont(CPDDocument& doc, CPDPage& page, const pdtest::PackageRecipe& recipe) {
    const pdtest::PackageBytes package = pdtest::BuildPackage(recipe);
    auto* usage = new CPDFontUsage();
    PDFontRecord record;
    record.weight = static_cast<SHORT>(recipe.weight);
    usage->SetFontRecord(record);
    usage->SetFaceName(recipe.faceName.c_str());
    CPDWordArray codes;
    for (const pdtest::CharRecipe& c : recipe.chars) {
        codes.Add(static_cast<WORD>(c.code), true);
    }
    usage->SetCodes(codes);
    usage->SetDocument(&doc);
    const int usageKey = page.AddObject(usage, kPDKindResource, true);
    auto* ref = new CPDFontRef();
    ref->SetRecord(static_cast<DWORD>(package.size()), static_cast<DWORD>(usageKey));
    ref->SetData(package.data(), static_cast<int>(package.size()));
    ref->SetDocument(&doc);
    page.AddObject(ref, kPDKindResource, true);
}

// One run of text in a shape's text body.
struct EfRun {
    std::u16string text;
    std::string face = "Test Sans";
    // The shape's box and the run's origin, in page units.
    RECT box{600, 600, 4200, 1800};
    POINT at{900, 900};
    SHORT height = 480;
    BYTE style = 0;
    // Tenths of a degree the shape's text is turned by.
    SHORT escapement = 0;
    // The run's advances in page units; none when empty.
    std::vector<LONG> advances;
    COLORREF colour = RGB(0, 0, 0);
    // 0x08 added: written top to bottom.
    BYTE alignment = 0x11;
    // An opaque run fills its box with the background colour.
    bool opaque = false;
    COLORREF background = RGB(255, 255, 255);
};

// Adds a composite holding one rectangle shape whose text body has one paragraph of the run.
inline void EfAddTextShape(CPDDocument& doc, CPDPage& page, const EfRun& run) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    const auto add = [&](CPDObject* object, int kind) {
        object->SetDocument(&doc);
        return static_cast<DWORD>(page.AddObject(object, kind, false));
    };
    const auto addString = [&](const std::u16string& text) {
        auto* string = new CPDStringObject();
        string->SetHeader(kPDStringWide, static_cast<DWORD>(text.size()));
        string->SetText(text.data(), true, static_cast<DWORD>(text.size()));
        return add(string, kPDKindResource);
    };
    const DWORD faceKey = addString(std::u16string(run.face.begin(), run.face.end()));
    auto* format = new CPDTextFormatObject();
    PDTextFormatRecord formatRecord;
    formatRecord.height = run.height;
    formatRecord.weight = 400;
    formatRecord.styleFlags = run.style;
    formatRecord.escapement = run.escapement;
    formatRecord.fontKey = faceKey;
    format->SetRecord(formatRecord);
    format->SetFontObject(page.GetObjectByKey(static_cast<int>(faceKey)));
    const DWORD formatKey = add(format, kShapeKind);

    auto* object = new CPDTextObject();
    PDTextRecord textRecord;
    textRecord.x = static_cast<SHORT>(run.at.x);
    textRecord.y = static_cast<SHORT>(run.at.y);
    textRecord.flags = kPDTextWideChars;
    if (!run.advances.empty()) {
        textRecord.flags |= kPDTextHasAdvances;
    }
    if (run.opaque) {
        textRecord.flags |= kPDTextOpaque;
    }
    textRecord.background[0] = GetRValue(run.background);
    textRecord.background[1] = GetGValue(run.background);
    textRecord.background[2] = GetBValue(run.background);
    textRecord.count = static_cast<DWORD>(run.text.size());
    textRecord.formatKey = formatKey;
    textRecord.stringKey = addString(run.text);
    textRecord.alignment = run.alignment;
    object->SetRecord(textRecord);
    object->SetFormatObject(format);
    object->SetColor(run.colour);
    if (!run.advances.empty()) {
        object->SetCharAdvances(run.advances.data(), static_cast<DWORD>(run.advances.size() * sizeof(LONG)));
    }
    const DWORD objectKey = add(object, kShapeKind);

    PDTextRunRecord textRun{0, static_cast<DWORD>(run.text.size()), 0, objectKey};
    auto* frame = new CPDTextFrame();
    CPDTextFrameInfo frameInfo;
    frameInfo.textLength = static_cast<DWORD>(run.text.size());
    frame->SetFrameInfo(frameInfo);
    auto* chars = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>(std::max<size_t>(run.text.size(), 1) * 2)));
    std::copy(run.text.begin(), run.text.end(), chars);
    frame->SetItems(&textRun, 1, chars, static_cast<DWORD>(run.text.size() * 2));
    const DWORD frameKey = add(frame, kShapeKind);
    auto* body = new CPDTextBody();
    BYTE bodyRecord[kPDTextBodyRecordSize] = {};
    PDSetU16(bodyRecord, kPDTextBodyCount, 1);
    body->SetRecord(bodyRecord);
    body->SetItemKeys({frameKey});
    const DWORD bodyKey = add(body, kShapeKind);

    const SHORT width = static_cast<SHORT>(run.box.right - run.box.left);
    const SHORT height = static_cast<SHORT>(run.box.bottom - run.box.top);
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetPosition(static_cast<DWORD>(MAKELONG(run.box.left, run.box.top)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(width, height)));
    shape->SetRotationCenter(
        static_cast<DWORD>(MAKELONG((run.box.left + run.box.right) / 2, (run.box.top + run.box.bottom) / 2)));
    shape->SetFillKey(kPDNoKey);
    shape->SetLineKey(kPDNoKey);
    shape->SetTextKey(bodyKey);
    const DWORD shapeKey = add(shape, kShapeKind);
    body->BindItems(shape, &page);
    auto* composite = new CPDCompositeObject();
    CPDCompositePlacement placement;
    placement.x = static_cast<SHORT>(run.box.left);
    placement.y = static_cast<SHORT>(run.box.top);
    placement.width = width;
    placement.height = height;
    placement.storedChildCount = 1;
    composite->SetDocument(&doc);
    composite->SetPlacement(placement);
    CPDCompositeChild child{static_cast<SHORT>(run.box.left), static_cast<SHORT>(run.box.top), shape, shapeKey};
    composite->AddChild(&child);
    page.AddObject(composite, kCompositeKind, false);
}

// A picture of a page as the viewer renders one (1728 pixels across), in 0xRRGGBB pixels.
class EfPagePicture {
public:
    EfPagePicture(int pageWidth, int pageHeight)
        : m_pageWidth(pageWidth), m_width(CPDPage::kRenderWidth),
          m_height(CPDPage::GetRenderHeight(pageWidth, pageHeight)) {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = m_dc ? CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        m_bits = static_cast<const DWORD*>(bits);
        if (m_bitmap) {
            m_old = SelectObject(m_dc, m_bitmap);
            PatBlt(m_dc, 0, 0, m_width, m_height, WHITENESS);
            SetMapMode(m_dc, MM_ANISOTROPIC);
            SetWindowExtEx(m_dc, pageWidth, pageHeight, nullptr);
            SetViewportExtEx(m_dc, m_width, m_height, nullptr);
        }
    }
    ~EfPagePicture() {
        if (m_bitmap) {
            SelectObject(m_dc, m_old);
            DeleteObject(m_bitmap);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    EfPagePicture(const EfPagePicture&) = delete;
    EfPagePicture& operator=(const EfPagePicture&) = delete;

    // The page through its own renderer.
    bool Render(CPDPage& page) {
        const bool rendered = m_bits && page.RenderToDib(&m_dc);
        GdiFlush();
        return rendered;
    }
    DWORD At(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_width + x] & 0xFFFFFF; }
    std::vector<DWORD> Pixels() const {
        std::vector<DWORD> out(m_bits, m_bits + static_cast<size_t>(m_width) * m_height);
        for (DWORD& p : out) {
            p &= 0xFFFFFF;
        }
        return out;
    }
    // The pixel column or row of a page coordinate.
    int Px(LONG pageUnits) const { return static_cast<int>(pageUnits * m_width / m_pageWidth); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_pageWidth;
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const DWORD* m_bits = nullptr;
};

// The box around the inked pixels of a picture (any channel below 0xF0: the paper is white)
// and how many there are; the box is empty when there are none.
struct EfInk {
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    int count = 0;
    bool Any() const { return count > 0; }
    LONG Width() const { return box.right - box.left; }
    LONG Height() const { return box.bottom - box.top; }
};

inline bool EfInked(DWORD pixel) {
    return (pixel & 0xF0F0F0) != 0xF0F0F0;
}

inline EfInk EfInkOf(const std::vector<DWORD>& pixels, int width, RECT within = {0, 0, INT_MAX, INT_MAX}) {
    EfInk ink;
    const int height = static_cast<int>(pixels.size() / static_cast<size_t>(width));
    for (int y = std::max<LONG>(within.top, 0); y < std::min<LONG>(within.bottom, height); ++y) {
        for (int x = std::max<LONG>(within.left, 0); x < std::min<LONG>(within.right, width); ++x) {
            if (!EfInked(pixels[static_cast<size_t>(y) * width + x])) {
                continue;
            }
            ++ink.count;
            ink.box.left = std::min<LONG>(ink.box.left, x);
            ink.box.top = std::min<LONG>(ink.box.top, y);
            ink.box.right = std::max<LONG>(ink.box.right, x + 1);
            ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
        }
    }
    return ink;
}

// Whether two pictures are the same, pixel for pixel; how many pixels differ when not.
inline ::testing::AssertionResult EfSamePixels(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    if (a.size() != b.size()) {
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    }
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        differing += a[i] != b[i];
    }
    if (differing != 0) {
        return ::testing::AssertionFailure() << differing << " pixels differ";
    }
    return ::testing::AssertionSuccess();
}

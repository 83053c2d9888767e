// The bundled sample document.
#include "sample_document.h"

#include <cstdio>
#include <vector>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/save_dialogs.h"
#include "../dvcore/model/document.h"
#include "../dvcore/model/file_header.h"
#include "../dvcore/model/page.h"
#include "../dvcore/model/page_object_store.h"
#include "../dvcore/objects/annotation_objects.h"
#include "../dvcore/objects/composite_object.h"
#include "../dvcore/objects/shape_objects.h"
#include "../dvcore/objects/simple_objects.h"

namespace {

// Page-local property and shape objects, and the composites that place them.
constexpr int kShapeTableKind = 2;
constexpr int kCompositeTableKind = 4;
// Where the file header's write time lies; the save writes the clock's time there.
constexpr long kWriteStampOffset = 18;
constexpr BYTE kFixedStamp[7] = {0, 0, 12, 1, 6, 0xE8, 0x07};

constexpr BYTE kRectangle = 1, kDiamond = 4, kCan = 13, kCube = 14, kFoldedCorner = 16, kSmiley = 17, kDonut = 18,
               kHeart = 21, kSun = 23, kMoon = 24, kPentagon = 56, kDocument = 67;

DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

void PutColor(BYTE* at, COLORREF color) {
    at[0] = GetRValue(color);
    at[1] = GetGValue(color);
    at[2] = GetBValue(color);
}

struct Fill {
    BYTE kind;
    COLORREF fore;
    COLORREF back;
    BYTE transparency;
    BYTE pattern;
};

class PageBuilder {
public:
    PageBuilder(CPDDocument& doc, CPDPage* page) : m_doc(doc), m_page(page) {}

    bool ok() const { return m_ok; }

    DWORD AddLocal(CPDObject* object, int kind) {
        object->SetDocument(&m_doc);
        const int key = m_page->AddObject(object, kind, false);
        if (key == 0) {
            delete object;
            m_ok = false;
        }
        return DWORD(key);
    }
    DWORD AddFill(const Fill& f) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {f.kind};
        PutColor(record + 4, f.fore);
        record[7] = f.transparency;
        if (f.kind == kPDFillGradient) {
            // Two colours, running down.
            record[4] = 2;
            record[5] = f.pattern;
            record[6] = 1;
            PutColor(record + 7, f.fore);
            PutColor(record + 10, f.back);
        } else if (f.kind == kPDFillPattern) {
            record[4] = f.pattern;
            PutColor(record + 5, f.fore);
            PutColor(record + 8, f.back);
        }
        fill->SetRecord(record);
        return AddLocal(fill, kShapeTableKind);
    }
    DWORD AddLine(WORD width, COLORREF color) {
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, 1, 1, 0, 0, 0, GetRValue(color), GetGValue(color), GetBValue(color)};
        PDSetU16(record, kPDLineWidth, width);
        line->SetRecord(record);
        return AddLocal(line, kShapeTableKind);
    }
    // A composite holding one shape, placed at the rectangle.
    void Place(CPDShape* shape, const RECT& r, DWORD fill, DWORD line, WORD sortKey) {
        shape->SetSize(Pack(r.right - r.left, r.bottom - r.top));
        shape->SetFillKey(fill);
        shape->SetLineKey(line);
        if (AddLocal(shape, kShapeTableKind) == 0) {
            return;
        }
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        auto* composite = new CPDCompositeObject();
        composite->SetDocument(&m_doc);
        CPDCompositePlacement placement;
        placement.x = SHORT(r.left);
        placement.y = SHORT(r.top);
        placement.width = SHORT(r.right - r.left);
        placement.height = SHORT(r.bottom - r.top);
        placement.sortKey = sortKey;
        composite->SetPlacement(placement);
        CPDCompositeChild child{SHORT(r.left), SHORT(r.top), shape, shape->GetKey()};
        composite->AddChild(&child);
        AddLocal(composite, kCompositeTableKind);
    }
    void AutoShape(BYTE type, const RECT& r, const Fill& fill, WORD lineWidth, COLORREF lineColor, WORD sortKey) {
        auto* shape = new CPDPlainAutoShape();
        shape->SetShapeType(&type);
        const DWORD fillKey = AddFill(fill);
        const DWORD lineKey = lineWidth ? AddLine(lineWidth, lineColor) : kPDNoKey;
        Place(shape, r, fillKey, lineKey, sortKey);
    }
    void PatternRectangle(const RECT& r, COLORREF color) {
        auto* object = new CPDPatBltObject();
        PDPatBltRecord record;
        record.left = SHORT(r.left);
        record.top = SHORT(r.top);
        record.width = SHORT(r.right - r.left);
        record.height = SHORT(r.bottom - r.top);
        PutColor(record.background, color);
        record.rop = 0xF0;
        object->SetRecord(record);
        AddLocal(object, kShapeTableKind);
    }
    void Annotate(int seed) {
        CPDPageObjectStore* store = m_doc.FindPageObjectStore(m_page->GetPageNumber());
        if (!store) {
            m_ok = false;
            return;
        }
        auto* stroke = new CPDAnnoFreehand();
        PDStrokeRecord record;
        record.penWidth = 40;
        record.color[0] = 200;
        record.color[2] = BYTE(seed * 60);
        std::vector<POINT> points;
        for (int i = 0; i < 24; ++i) {
            points.push_back(POINT{1000 + i * 400, 14000 + ((i % 4) - 2) * 150 * (seed + 1)});
        }
        record.count = DWORD(points.size());
        stroke->SetRecord(record);
        stroke->SetPoints(points);
        stroke->SetOwnerId(m_doc.GetLocalUser());
        stroke->SetDocument(&m_doc);
        if (store->AddObject(stroke) == 0) {
            delete stroke;
            m_ok = false;
        }
    }

private:
    CPDDocument& m_doc;
    CPDPage* m_page;
    bool m_ok = true;
};

constexpr COLORREF kBlue = RGB(30, 80, 200), kRed = RGB(210, 40, 40), kGreen = RGB(40, 160, 70),
                   kYellow = RGB(240, 200, 30), kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255),
                   kPurple = RGB(120, 50, 160);

void ShapesPage(PageBuilder& b) {
    b.AutoShape(kRectangle, {1440, 1440, 5760, 4320}, {kPDFillSolid, kBlue, 0, 0, 0}, 30, kBlack, 1);
    b.AutoShape(kHeart, {6480, 1440, 10800, 4320}, {kPDFillSolid, kRed, 0, 0, 0}, 0, 0, 2);
    b.AutoShape(kCan, {1440, 5040, 5760, 8640}, {kPDFillPattern, kGreen, kWhite, 0, 7}, 30, kGreen, 3);
    b.AutoShape(kFoldedCorner, {6480, 5040, 10800, 8640}, {kPDFillSolid, kYellow, 0, 0, 0}, 45, kPurple, 4);
    // Half see-through, over the two shapes below it.
    b.AutoShape(kDiamond, {4320, 3600, 7920, 6480}, {kPDFillSolid, kPurple, 0, 50, 0}, 0, 0, 5);
    b.AutoShape(kDocument, {1440, 10080, 10800, 12960}, {kPDFillGradient, kBlue, kWhite, 0, 1}, 30, kBlack, 6);
    b.Annotate(0);
}

void BusyPage(PageBuilder& b) {
    constexpr BYTE kTypes[] = {kRectangle, kDiamond, kHeart, kPentagon, kRectangle, kCan,
                               kHeart,     kDiamond, kCube,  kPentagon, kSmiley,   kDonut};
    constexpr COLORREF kColors[] = {kBlue, kRed, kGreen, kYellow, kPurple};
    int n = 0;
    for (int row = 0; row < 10; ++row) {
        for (int col = 0; col < 6; ++col, ++n) {
            const int x = 720 + col * 1800, y = 720 + row * 1440;
            const COLORREF color = kColors[n % 5];
            const Fill fill = n % 4 == 1   ? Fill{kPDFillPattern, color, kWhite, 0, BYTE(n % 6)}
                              : n % 4 == 3 ? Fill{kPDFillGradient, color, kWhite, 0, 1}
                                           : Fill{kPDFillSolid, color, 0, BYTE(n % 4 == 2 ? 40 : 0), 0};
            b.AutoShape(kTypes[n % 12], {x, y, x + 1560, y + 1200}, fill, WORD(15 * (1 + n % 3)), kBlack, WORD(n));
        }
    }
    b.Annotate(1);
}

void MixedPage(PageBuilder& b) {
    // Drawn objects the way a printed page brings them, beside composites.
    b.PatternRectangle({720, 720, 11520, 2160}, kYellow);
    b.PatternRectangle({720, 13680, 11520, 15120}, kBlue);
    b.AutoShape(kHeart, {2880, 2880, 9360, 9360}, {kPDFillSolid, kGreen, 0, 0, 0}, 60, kBlack, 2);
    b.AutoShape(kSun, {1440, 10080, 4320, 12960}, {kPDFillSolid, kYellow, 0, 0, 0}, 30, kBlack, 3);
    b.AutoShape(kMoon, {7920, 10080, 10800, 12960}, {kPDFillPattern, kBlue, kYellow, 0, 3}, 30, kBlue, 4);
    // Added after the heart but sorted below it by its key: the heart covers it.
    b.AutoShape(kRectangle, {5400, 5400, 6840, 6840}, {kPDFillSolid, kRed, 0, 0, 0}, 0, 0, 1);
    b.Annotate(2);
}

constexpr PDSampleSpot kSpots[] = {
    {0, 2500, 2000, kBlue},   {0, 8640, 3400, kRed},   {0, 6600, 1500, kWhite}, {0, 12000, 300, kWhite},
    {0, 300, 300, kWhite},    {1, 1000, 1000, kBlue},  {1, 12000, 15600, kWhite}, {2, 6120, 6120, kGreen},
    {2, 300, 300, kWhite},    {-1, 0, 0, 0},
};

}  // namespace

const PDSampleSpot* PDSampleSpots() { return kSpots; }

bool PDBuildSampleDocument(CPDDocument& doc) {
    void (*const pages[kPDSamplePageCount])(PageBuilder&) = {ShapesPage, BusyPage, MixedPage};
    const char16_t* titles[kPDSamplePageCount] = {u"Shapes and fills", u"A busy slide", u"Drawn objects"};
    for (int i = 0; i < kPDSamplePageCount; ++i) {
        CPDPage* page = doc.NewPage();
        if (!page) {
            return false;
        }
        page->SetTitle(titles[i]);
        PageBuilder builder(doc, page);
        pages[i](builder);
        if (!builder.ok()) {
            return false;
        }
        page->RebuildObjectLists();
        if (!doc.SaveWorkingPage()) {
            return false;
        }
    }
    return true;
}

bool PDWriteSampleFile(const char* path) {
    CDvApp app;
    CPDDocument doc(&app);
    CPDFileHeader* header = doc.GetFileHeader();
    if (!header || !PDBuildSampleDocument(doc)) {
        return false;
    }
    PDTimeStamp stamp;
    stamp.second = kFixedStamp[0];
    stamp.minute = kFixedStamp[1];
    stamp.hour = kFixedStamp[2];
    stamp.day = kFixedStamp[3];
    stamp.month = kFixedStamp[4];
    stamp.year = WORD(kFixedStamp[5] | (kFixedStamp[6] << 8));
    header->SetTimeStamp(stamp);
    // Resource tables held in memory go into the file.
    CDvSaveOptionsDlg::SetAnswer([](CDvSaveOptionsDlg& dialog) {
        dialog.m_writeTables = 1;
        return kDvDialogOk;
    });
    const bool saved = doc.SaveFile(path, 0);
    CDvSaveOptionsDlg::SetAnswer(nullptr);
    if (!saved) {
        return false;
    }
    FILE* file = std::fopen(path, "r+b");
    if (!file) {
        return false;
    }
    const bool pinned = std::fseek(file, kWriteStampOffset, SEEK_SET) == 0 &&
                        std::fwrite(kFixedStamp, 1, sizeof kFixedStamp, file) == sizeof kFixedStamp;
    return std::fclose(file) == 0 && pinned;
}

// The bundled sample document.
#include "sample_document.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/save_dialogs.h"
#include "headless_driver.h"
#include "../dvcore/document/document.h"
#include "../dvcore/model/file_header.h"
#include "../dvcore/model/image_module.h"
#include "../dvcore/model/memory.h"
#include "../dvcore/model/object_factory.h"
#include "../dvcore/document/page.h"
#include "../dvcore/model/page_object_store.h"
#include "../dvcore/objects/annotation_objects.h"
#include "../dvcore/objects/composite_object.h"
#include "../dvcore/objects/page_resources.h"
#include "../dvcore/objects/object_classes.h"
#include "../dvcore/objects/shape_objects.h"
#include "../dvcore/objects/simple_objects.h"
#include "../dvcore/objects/text_frame.h"
#include "../dvcore/objects/text_object.h"
#include "sample_pictures.h"

namespace {

// Page-local property and shape objects, and the composites that place them.
constexpr int kShapeTableKind = 2;
constexpr int kCompositeTableKind = 4;
// Pictures, names, formats, runs and paragraphs: the page's resources.
constexpr int kResourceTableKind = 1;
// Bitmap packings: JPEG, and PNG bytes kept whole.
constexpr BYTE kPackingRaw = 0, kPackingJpeg = 8;
constexpr BYTE kPackingPng = 9;
constexpr int kJpegQuality = 90;
// Text runs placed by their top-left corner.
constexpr BYTE kTopLeft = 0x11;
constexpr BYTE kBulletCharacters = 1;
// Where the file header's write time lies; the save writes the clock's time there.
constexpr long kWriteStampOffset = 18;
// Byte order as PDWriteSampleFile reads it: second, minute, hour, day, month, then the year with
// its low byte first. The same seven bytes go into the header object and over the saved file, so
// both uses depend on this order.
constexpr BYTE kFixedStamp[7] = {0, 0, 12, 1, 6, 0xE8, 0x07};

constexpr BYTE kRectangle = 1, kDiamond = 4, kCan = 13, kCube = 14, kFoldedCorner = 16, kSmiley = 17, kDonut = 18,
               kHeart = 21, kSun = 23, kMoon = 24, kRegularPentagon = 12, kDocument = 67;

// Two signed 16-bit values in one DWORD, low in the bottom half. The cast through WORD keeps a
// negative low value from spreading its sign bits into the high half: Pack(-1, 2) gives
// 0x0002FFFF.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

// Writes red, green, blue in that order to three bytes, whatever the byte order of the record
// around them; the caller must leave room for all three.
void PutColor(BYTE* at, COLORREF color) {
    at[0] = GetRValue(color);
    at[1] = GetGValue(color);
    at[2] = GetBValue(color);
}

// A fill as the page functions describe it; AddFill turns it into the stored record. Which members
// count depends on kind: a solid fill uses fore and transparency, while pattern and gradient fills
// use fore, back and pattern.
struct Fill {
    BYTE kind;
    COLORREF fore;
    COLORREF back;
    // Reaches the record for a solid fill; the two-colour layouts put a colour byte in the same
    // place, so a value given with them is lost.
    BYTE transparency;
    BYTE pattern;
};

// The autoshape of the type in the class that stores it: the factory reads a type back
// into the class it names, with or without adjustment values.
CPDShape* MakeShape(BYTE type) {
    // The concrete class comes from the factory, so the type has to be set through whichever of
    // the two classes the object turns out to be. The caller owns the result until it is added to
    // a page.
    CPDObject* made = CreateShapeByKind(kPDShapeKindAuto, type);
    if (auto* plain = dynamic_cast<CPDPlainAutoShape*>(made)) {
        plain->SetShapeType(&type);
        return plain;
    }
    if (auto* full = dynamic_cast<CPDAutoShape*>(made)) {
        // The type fills the low byte and the high byte stays zero, which leaves the count half of
        // the word at none.
        const WORD typeAndCount = type;
        full->SetShapeTypeAndCount(&typeAndCount);
        return full;
    }
    // Reached when the factory gives neither class, or nothing at all; deleting null does no harm.
    // The caller sees null and has to handle it.
    delete made;
    return nullptr;
}

// Collects the objects of one page. An object must be added before another can refer to it, since
// the key it gets on being added is what the other one stores: strings before formats, fills and
// lines before shapes, shapes before composites. A step that fails clears m_ok and the rest goes
// on, so a page function can run through without checks and its caller asks ok() once at the end.
class PageBuilder {
public:
    PageBuilder(CPDDocument& doc, CPDPage* page) : m_doc(doc), m_page(page) {}

    // Once cleared, the flag is not set again by any method here, so one failed step marks the
    // whole page as failed.
    bool ok() const { return m_ok; }

    // Gives the object its document, puts it in the page table of the given kind and returns its
    // key. A zero key means the page did not take the object: it is deleted here, so the caller
    // must not touch the pointer after a zero result.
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
        // Bytes 4 to 7 are first laid out for a solid fill, colour then transparency. The gradient
        // and pattern branches then write their own layout over them, so this part has to come
        // first.
        BYTE record[kPDFillRecordSize] = {f.kind};
        PutColor(record + 4, f.fore);
        record[7] = f.transparency;
        if (f.kind == kPDFillGradient) {
            // Two colours, running down.
            record[4] = 2;
            // Gradient layout from byte 4: colour count, pattern, a direction byte, then the two
            // colours at 7 and 10. The first colour covers byte 7, where the solid layout has its
            // transparency.
            record[5] = f.pattern;
            record[6] = 1;
            PutColor(record + 7, f.fore);
            PutColor(record + 10, f.back);
        } else if (f.kind == kPDFillPattern) {
            // Pattern layout from byte 4: pattern number, then foreground at 5 and background at
            // 8. There is no colour count here, so the colours start two bytes earlier than in a
            // gradient.
            record[4] = f.pattern;
            PutColor(record + 5, f.fore);
            PutColor(record + 8, f.back);
        }
        fill->SetRecord(record);
        return AddLocal(fill, kShapeTableKind);
    }
    DWORD AddLine(WORD width, COLORREF color) {
        auto* line = new CPDLineFormat();
        // The colour goes into bytes 6 to 8 and the bytes not listed are zero; the width is then
        // set at its own offset.
        BYTE record[kPDLineRecordSize] = {1, 1, 1, 0, 0, 0, GetRValue(color), GetGValue(color), GetBValue(color)};
        PDSetU16(record, kPDLineWidth, width);
        line->SetRecord(record);
        return AddLocal(line, kShapeTableKind);
    }
    // A composite holding one shape, placed at the rectangle.
    void Place(CPDShape* shape, const RECT& r, DWORD fill, DWORD line, WORD sortKey) {
        // Width goes in the low half and height in the high half. For {1440, 1440, 5760, 4320}
        // that is 4320 by 2880, stored as 0x0B4010E0.
        shape->SetSize(Pack(r.right - r.left, r.bottom - r.top));
        shape->SetFillKey(fill);
        shape->SetLineKey(line);
        // On a zero key the shape is already deleted, so returning here keeps the lines below from
        // using it and from building a composite around it.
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
        // The child's position is the rectangle's corner in page units, the same as the
        // composite's own placement and not an offset from it. The key is read after AddLocal
        // because the shape gets it there.
        CPDCompositeChild child{SHORT(r.left), SHORT(r.top), shape, shape->GetKey()};
        composite->AddChild(&child);
        AddLocal(composite, kCompositeTableKind);
    }
    void AutoShape(BYTE type, const RECT& r, const Fill& fill, WORD lineWidth, COLORREF lineColor, WORD sortKey) {
        // Made before the fill and line are added, so a type that gives no shape leaves nothing
        // behind on the page.
        CPDShape* shape = MakeShape(type);
        if (!shape) {
            m_ok = false;
            return;
        }
        const DWORD fillKey = AddFill(fill);
        // A width of zero means no outline: no line object is added and the shape carries the
        // no-key value.
        const DWORD lineKey = lineWidth ? AddLine(lineWidth, lineColor) : kPDNoKey;
        Place(shape, r, fillKey, lineKey, sortKey);
    }
    // Drawn records the way a printed page brings them: a table shape over the page, in a
    // composite of its own, holding each record in page units.
    void StartPrintedRecords() {
        // The table shape stays off the page until EndPrintedRecords places it, and
        // PatternRectangle fills it in between. The three calls have to come in that order.
        m_records = new CPDTableShape();
        m_records->SetDocument(&m_doc);
    }
    void EndPrintedRecords(WORD sortKey) {
        CPDTableShape* records = m_records;
        // Cleared before placing, because Place may delete the shape when the page does not take
        // it. A later PatternRectangle then fails cleanly instead of drawing into a shape that is
        // placed or gone. Without a started table the call does nothing.
        m_records = nullptr;
        if (records) {
            Place(records, {0, 0, m_page->GetWidth(), m_page->GetHeight()}, kPDNoKey, kPDNoKey, sortKey);
        }
    }
    // A pattern fill of the rectangle with a brush of its own, among the printed records:
    // solid, or hatched in the style over the fill's background colour.
    void PatternRectangle(const RECT& r, COLORREF color, int hatch = -1, COLORREF background = RGB(255, 255, 255)) {
        if (!m_records) {
            m_ok = false;
            return;
        }
        auto* brush = new CPDBrushObject();
        PDBrushRecord brushRecord;
        // A negative hatch asks for a solid brush. Zero cannot serve for that, since it is a real
        // GDI hatch style, HS_HORIZONTAL.
        brushRecord.style = hatch < 0 ? kPDBrushSolid : kPDBrushHatched;
        brushRecord.hatch = hatch < 0 ? 0 : BYTE(hatch);
        PutColor(brushRecord.color, color);
        brush->SetRecord(brushRecord);
        // The brush belongs to the page's resources while the drawn record goes into the table
        // shape; the key taken here is what links the two.
        const DWORD brushKey = AddLocal(brush, kResourceTableKind);
        auto* object = new CPDPatBltObject();
        PDPatBltRecord record;
        record.left = SHORT(r.left);
        record.top = SHORT(r.top);
        record.width = SHORT(r.right - r.left);
        record.height = SHORT(r.bottom - r.top);
        PutColor(record.background, background);
        record.rop = 0xF0;  // the brush's pattern as it is
        record.brushKey = brushKey;
        object->SetRecord(record);
        object->SetDocument(&m_doc);
        // The record is added to the table shape and not to the page, so AddLocal does not apply
        // and its handling of a zero key is repeated here.
        if (m_records->AddObject(object) == 0) {
            delete object;
            m_ok = false;
        }
    }
    // Adds a zigzag pen stroke to the page's object store, found by page number, and not to the
    // page's own tables. The seed picks the colour and the height of the zigzag, which lets the
    // pages be told apart.
    void Annotate(int seed) {
        CPDPageObjectStore* store = m_doc.FindPageObjectStore(m_page->GetPageNumber());
        if (!store) {
            m_ok = false;
            return;
        }
        auto* stroke = new CPDAnnoFreehand();
        PDStrokeRecord record;
        record.penWidth = 40;
        PutColor(record.color, PDSampleAnnotationColor(seed));
        std::vector<POINT> points;
        for (int i = 0; i < 24; ++i) {
            // The offset runs through -2, -1, 0 and 1 steps of 150 * (seed + 1). With seed 0 the
            // first point is (1000, 13700), with seed 1 it is (1000, 13400); x ends at 10200.
            // kSpots checks those first points, so a change here needs the same change there.
            points.push_back(POINT{1000 + i * 400, 14000 + ((i % 4) - 2) * 150 * (seed + 1)});
        }
        // The record's count and the list given to SetPoints must agree, so the count is taken
        // from the finished list.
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

    // A bitmap resource: packed rows, or encoded picture bytes kept as they are.
    DWORD AddPicture(int width, int height, BYTE packing, const std::vector<BYTE>& bytes) {
        // No bytes means the encoder or the row builder gave nothing; the page is marked failed
        // instead of storing a picture without data.
        if (bytes.empty()) {
            m_ok = false;
            return kPDNoKey;
        }
        auto* dib = new CPDDibObject();
        PDDibHeader header;
        header.width = WORD(width);
        header.height = WORD(height);
        header.bitCount = 24;
        header.packing = packing;
        header.dataSize = DWORD(bytes.size());
        dib->SetHeader(header);
        // The object is handed a buffer from PDAlloc, because the vector's own memory goes away
        // with the caller. It is not freed here after SetData.
        auto* data = static_cast<BYTE*>(PDAlloc(unsigned(bytes.size())));
        std::memcpy(data, bytes.data(), bytes.size());
        dib->SetData(nullptr, 0, data, DWORD(bytes.size()));
        return AddLocal(dib, kResourceTableKind);
    }
    DWORD AddPictureFill(BYTE kind, DWORD pictureKey) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kind};
        // The picture is named by its key in the four bytes from offset 4, where the other fills
        // keep colours or a pattern, so the picture has to be added first.
        PDSetU32(record, 4, pictureKey);
        fill->SetRecord(record);
        return AddLocal(fill, kShapeTableKind);
    }
    void PictureShape(DWORD pictureKey, const RECT& r, WORD lineWidth, WORD sortKey) {
        auto* shape = new CPDPictureShape();
        BYTE record[kPDPictureRecordSize] = {};
        record[kPDPictureFlags] = 1;  // colours as they are
        record[kPDPictureFirstLevel] = 50;
        record[kPDPictureSecondLevel] = 50;
        PDSetU32(record, kPDPictureKey, pictureKey);
        shape->SetPictureRecord(record);
        Place(shape, r, kPDNoKey, lineWidth ? AddLine(lineWidth, kBlackLine) : kPDNoKey, sortKey);
    }
    DWORD AddString(const std::u16string& text) {
        auto* string = new CPDStringObject();
        // The length is given in characters, not bytes; AddTextRun uses the same measure for a
        // run's count.
        string->SetHeader(kPDStringWide, DWORD(text.size()));
        string->SetText(text.data(), true, DWORD(text.size()));
        return AddLocal(string, kResourceTableKind);
    }
    DWORD AddTextFormat(const char16_t* face, SHORT height, SHORT weight, BYTE style) {
        auto* format = new CPDTextFormatObject();
        PDTextFormatRecord r;
        r.height = height;
        r.weight = weight;
        r.styleFlags = style;
        // Adds the face name as a string of its own before the format, so each format made here
        // takes two objects and two keys.
        r.fontKey = AddString(face);
        format->SetRecord(r);
        return AddLocal(format, kResourceTableKind);
    }
    // A run of text with the advances the import measures in the system's font, placed
    // by its top-left corner; its width goes to width.
    DWORD AddTextRun(const std::u16string& text, DWORD format, const char* face, SHORT height, SHORT weight,
                     BYTE style, COLORREF color, POINT at, int* width) {
        std::vector<LONG> advances = MeasureRun(text, face, height, weight, style);
        *width = 0;
        // The sum is the run's full width, which Line uses to place the next run. It is set even
        // when the run fails below; a failed measurement gives 0.
        for (LONG a : advances) {
            *width += a;
        }
        auto* run = new CPDTextObject();
        PDTextRecord r;
        r.x = SHORT(at.x);
        r.y = SHORT(at.y);
        PutColor(r.text, color);
        r.flags = kPDTextWideChars | kPDTextHasAdvances;
        r.count = DWORD(text.size());
        r.stringKey = AddString(text);
        r.formatKey = format;
        r.reservedKey = 0;
        r.alignment = kTopLeft;
        run->SetRecord(r);
        // There must be one advance per character. MeasureRun gives an empty list when the font or
        // the measuring fails, so a non-empty text is caught here. The run is not on the page yet
        // and is deleted directly; its string has already been added and stays.
        if (advances.size() != text.size() ||
            !run->SetCharAdvances(advances.data(), DWORD(advances.size() * sizeof(LONG)))) {
            delete run;
            m_ok = false;
            return kPDNoKey;
        }
        return AddLocal(run, kResourceTableKind);
    }
    // A paragraph of the runs (their keys and texts, in order), with a bullet run or none.
    DWORD AddParagraph(const std::vector<std::pair<DWORD, std::u16string>>& runs, DWORD bullet, POINT at,
                       const std::vector<COLORREF>& colors) {
        std::vector<PDTextRunRecord> records;
        std::u16string all;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Each record holds the run's start in the joined text, its length, its colour with
            // red in the low byte, and its key. For "Runs in several fonts, " and "each with its
            // own" the records start at 0 and 23 with lengths 23 and 17. The colours list must be
            // at least as long as the runs.
            records.push_back({DWORD(all.size()), DWORD(runs[i].second.size()),
                               DWORD(GetRValue(colors[i]) | (GetGValue(colors[i]) << 8) | (GetBValue(colors[i]) << 16)),
                               runs[i].first});
            all += runs[i].second;
        }
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo info;
        info.x = SHORT(at.x);
        info.y = SHORT(at.y);
        info.wordWrap = 1;
        // Without a bullet the bullet members of the info keep their defaults. With one, the info
        // names both the character and the run that draws it.
        if (bullet != kPDNoKey) {
            info.bulletKind = kBulletCharacters;
            info.bulletChar = 0x2022;
            info.bulletSize = 100;
            info.bulletTextKey = bullet;
        }
        info.textLength = DWORD(all.size());
        frame->SetFrameInfo(info);
        auto* text = static_cast<WCHAR*>(PDAlloc(unsigned(all.size() * 2)));
        std::memcpy(text, all.data(), all.size() * 2);
        // The text goes over without a terminator and its size is in bytes, while textLength above
        // counts characters: 40 characters make 80 bytes.
        frame->SetItems(records.data(), int(records.size()), text, DWORD(all.size() * 2));
        return AddLocal(frame, kResourceTableKind);
    }
    // A rectangle whose text body holds the paragraphs.
    void TextShape(const std::vector<DWORD>& paragraphs, const RECT& r, COLORREF fill, WORD sortKey) {
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        PDSetU16(record, kPDTextBodyCount, WORD(paragraphs.size()));
        body->SetRecord(record);
        body->SetItemKeys(paragraphs);
        // Taken before the shape is made, as the shape stores the body's key. The paragraphs' keys
        // must already exist, and their order is the order in the body.
        const DWORD bodyKey = AddLocal(body, kResourceTableKind);
        auto* shape = new CPDPlainAutoShape();
        BYTE type = kRectangle;
        shape->SetShapeType(&type);
        shape->SetTextKey(bodyKey);
        Place(shape, r, AddFill({kPDFillSolid, fill, 0, 0, 0}), kPDNoKey, sortKey);
    }

private:
    static constexpr COLORREF kBlackLine = RGB(0, 0, 0);

    // Each character's advance in page units, as the system's font for the run gives it.
    static std::vector<LONG> MeasureRun(const std::u16string& text, const char* face, SHORT height, SHORT weight,
                                        BYTE style) {
        // Stays empty on any failure, which AddTextRun recognises by the size not matching the
        // text.
        std::vector<LONG> advances;
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) {
            return advances;
        }
        LOGFONTA lf{};
        // A negative height asks GDI for the character height; a positive one would be taken as
        // the cell height, with the internal leading in it, and give smaller letters.
        lf.lfHeight = -height;
        lf.lfWeight = weight;
        lf.lfItalic = (style & kPDStyleItalic) ? 1 : 0;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        // Copies at most one character less than the field holds. The structure starts zeroed, so
        // a long name still ends in a terminator.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        std::vector<INT> ends(text.size());
        SIZE size{};
        if (font && GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(text.data()), int(text.size()), 0, nullptr,
                                          ends.data(), &size)) {
            for (size_t i = 0; i < ends.size(); ++i) {
                // GDI reports the running extent up to each character, so an advance is the
                // difference from the one before: extents 10, 25, 33 give 10, 15, 8.
                advances.push_back(ends[i] - (i ? ends[i - 1] : 0));
            }
        }
        if (font) {
            // The font has to be out of the device context before it is deleted, as GDI does not
            // delete an object that is still selected.
            SelectObject(dc, old);
            DeleteObject(font);
        }
        DeleteDC(dc);
        return advances;
    }

    CPDDocument& m_doc;
    CPDPage* m_page;
    // Set between StartPrintedRecords and EndPrintedRecords, null otherwise.
    CPDTableShape* m_records = nullptr;
    bool m_ok = true;
};

constexpr COLORREF kBlue = RGB(30, 80, 200), kRed = RGB(210, 40, 40), kGreen = RGB(40, 160, 70),
                   kYellow = RGB(240, 200, 30), kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255),
                   kPurple = RGB(120, 50, 160);

// Line widths of 0 leave a shape without an outline. The last argument is the sort key that
// decides what covers what. Positions and colours are checked by the page 0 entries of kSpots.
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

// The busy slide's grid of 60 shapes, `layers` times over, each layer a little lower and
// to the right of the one beneath it and within the grid's gaps.
void BusyShapes(PageBuilder& b, int layers) {
    constexpr BYTE kTypes[] = {kRectangle, kDiamond, kHeart, kRegularPentagon, kRectangle, kCan,
                               kHeart,     kDiamond, kCube,  kRegularPentagon, kSmiley,   kDonut};
    constexpr COLORREF kColors[] = {kBlue, kRed, kGreen, kYellow, kPurple};
    // Shapes are 1560 by 1200 on a grid of 1800 by 1440, which leaves gaps of 240 both ways. Ten
    // layers reach a shift of 216 and still fit; from the twelfth on, a shape touches the next
    // one's place in the grid.
    constexpr int kLayerShift = 24;
    int n = 0;
    for (int layer = 0; layer < layers; ++layer) {
        const int shift = layer * kLayerShift;
        for (int row = 0; row < 10; ++row) {
            // The counter runs on across layers, so it serves as a rising sort key and later
            // layers lie on top. All the cycles below (12 types, 5 colours, 4 fills, 3 widths, 6
            // patterns) divide 60, so every layer repeats the first one's look.
            for (int col = 0; col < 6; ++col, ++n) {
                const int x = 720 + col * 1800 + shift, y = 720 + row * 1440 + shift;
                const COLORREF color = kColors[n % 5];
                // Of every four shapes, the first is solid, the second patterned, the third solid
                // with transparency 40, the fourth a gradient. Shape 5 is patterned with pattern 5
                // and takes the first colour; its outline is 15 * (1 + 2) = 45.
                const Fill fill = n % 4 == 1   ? Fill{kPDFillPattern, color, kWhite, 0, BYTE(n % 6)}
                                  : n % 4 == 3 ? Fill{kPDFillGradient, color, kWhite, 0, 1}
                                               : Fill{kPDFillSolid, color, 0, BYTE(n % 4 == 2 ? 40 : 0), 0};
                b.AutoShape(kTypes[n % 12], {x, y, x + 1560, y + 1200}, fill, WORD(15 * (1 + n % 3)), kBlack,
                            WORD(n));
            }
        }
    }
}

void BusyPage(PageBuilder& b) {
    BusyShapes(b, 1);
    b.Annotate(1);
}

void MixedPage(PageBuilder& b) {
    // Drawn objects the way a printed page brings them, under the composites.
    b.StartPrintedRecords();
    b.PatternRectangle({720, 720, 11520, 2160}, kYellow);
    b.PatternRectangle(kPDSampleHatchedBar, kPDSampleHatchInk, HS_DIAGCROSS, kPDSampleHatchPaper);
    // Sort key 0 puts the printed records beneath the shapes that follow, whose keys start at 1.
    b.EndPrintedRecords(0);
    b.AutoShape(kHeart, {2880, 2880, 9360, 9360}, {kPDFillSolid, kGreen, 0, 0, 0}, 60, kBlack, 2);
    b.AutoShape(kSun, {1440, 10080, 4320, 12960}, {kPDFillSolid, kYellow, 0, 0, 0}, 30, kBlack, 3);
    b.AutoShape(kMoon, {7920, 10080, 10800, 12960}, {kPDFillPattern, kBlue, kYellow, 0, 3}, 30, kBlue, 4);
    // Added after the heart but sorted below it by its key: the heart covers it.
    b.AutoShape(kRectangle, {5400, 5400, 6840, 6840}, {kPDFillSolid, kRed, 0, 0, 0}, 0, 0, 1);
    b.Annotate(2);
}

// The pictures' contents.
constexpr COLORREF kSky = RGB(255, 140, 0), kSea = RGB(20, 40, 120), kSunDisc = RGB(255, 220, 0),
                   kQuadrants[4] = {RGB(200, 30, 30), RGB(30, 160, 60), RGB(40, 70, 200), RGB(240, 210, 40)},
                   kTileDark = kPDSampleTileDark, kTileLight = kPDSampleTileLight;

// The disc is tested first so that it covers the horizon at y = 40. Its centre is (60, 40) and its
// edge belongs to it: at (60, 22) the sum is 324, equal to 18 * 18.
COLORREF Sunset(int x, int y) {
    const int dx = x - 60, dy = y - 40;
    if (dx * dx + dy * dy <= 18 * 18) {
        return kSunDisc;
    }
    return y < 40 ? kSky : kSea;
}

// The row picks the pair and the column the colour within it: (100, 60) gives 2 + 1, the fourth
// colour.
COLORREF Quadrants(int x, int y) { return kQuadrants[(y < 48 ? 0 : 2) + (x < 64 ? 0 : 1)]; }

// A two by two checkerboard: the top left and bottom right squares are dark, so (5, 5) and (20,
// 20) are dark and (20, 5) is light.
COLORREF Tile(int x, int y) { return ((x < 16) == (y < 16)) ? kTileDark : kTileLight; }

void PicturesPage(PageBuilder& b) {
    const DWORD png = b.AddPicture(120, 80, kPackingPng, PDSamplePng(120, 80, Sunset));
    const std::vector<BYTE> rows = PDSampleDibRows(128, 96, Quadrants);
    // The packed rows are what the encoder reads, so they are kept in a variable of their own
    // until it is done. The key is used twice, by a picture shape and by the heart's fill, with
    // the picture stored once.
    const DWORD jpeg =
        b.AddPicture(128, 96, kPackingJpeg, PDJpegCompressDib(128, 96, 24, nullptr, rows.data(), kJpegQuality));
    const DWORD tile = b.AddPicture(32, 32, kPackingRaw, PDSampleDibRows(32, 32, Tile));
    b.PictureShape(png, {1440, 1440, 5760, 4320}, 30, 1);
    b.PictureShape(jpeg, {6480, 1440, 10800, 4320}, 0, 2);
    // Each key taken in its own statement: the keys follow the order objects are added in,
    // and the order a call's arguments are computed in is the compiler's.
    const DWORD tileFill = b.AddPictureFill(kPDFillTexture, tile);
    const DWORD tileLine = b.AddLine(30, kBlack);
    b.Place(MakeShape(kRectangle), kPDSampleTextured, tileFill, tileLine, 3);
    const DWORD heartFill = b.AddPictureFill(kPDFillPicture, jpeg);
    const DWORD heartLine = b.AddLine(45, kPurple);
    b.Place(MakeShape(kHeart), {6480, 5040, 10800, 9360}, heartFill, heartLine, 4);
    // The sunset again, small, over a corner of the tiled rectangle.
    b.PictureShape(png, {4320, 8280, 5760, 9240}, 15, 5);
    b.Annotate(3);
}

struct RunSpec {
    const char16_t* text;
    const char16_t* face;
    SHORT height;
    SHORT weight;
    BYTE style;
    COLORREF color;
};

// One line of runs set side by side from the paragraph's origin, after the bullet when
// one is given; the paragraph's key.
DWORD Line(PageBuilder& b, const std::vector<RunSpec>& specs, const POINT origin, const RunSpec* bullet) {
    POINT at = origin;
    DWORD bulletKey = kPDNoKey;
    if (bullet) {
        int width = 0;
        // The format stores the face in UTF-16, but measuring takes a narrow name. This copy cuts
        // each character to one byte, so it is right for ASCII face names alone.
        const std::string face(bullet->face, bullet->face + std::char_traits<char16_t>::length(bullet->face));
        const DWORD format = b.AddTextFormat(bullet->face, bullet->height, bullet->weight, bullet->style);
        bulletKey = b.AddTextRun(bullet->text, format, face.c_str(), bullet->height, bullet->weight, bullet->style,
                                 bullet->color, at, &width);
        // The text starts a fixed 480 units after the bullet's left edge, however wide the bullet
        // is; its measured width is not used.
        at.x += 480;
    }
    std::vector<std::pair<DWORD, std::u16string>> runs;
    std::vector<COLORREF> colors;
    for (const RunSpec& spec : specs) {
        int width = 0;
        const std::string face(spec.face, spec.face + std::char_traits<char16_t>::length(spec.face));
        const DWORD format = b.AddTextFormat(spec.face, spec.height, spec.weight, spec.style);
        runs.push_back({b.AddTextRun(spec.text, format, face.c_str(), spec.height, spec.weight, spec.style,
                                     spec.color, at, &width),
                        spec.text});
        colors.push_back(spec.color);
        // The next run starts where this one's advances end, so mixed fonts join without gap or
        // overlap.
        at.x += width;
    }
    // The paragraph takes the untouched origin and not the moved position, so a bullet lies at its
    // left edge.
    return b.AddParagraph(runs, bulletKey, origin, colors);
}

// This page has no stroke annotation, so kSpots has none to check on page 4.
void TextPage(PageBuilder& b) {
    constexpr COLORREF kInk = RGB(20, 20, 20), kNavy = RGB(20, 40, 130), kWine = RGB(150, 20, 40),
                       kForest = RGB(20, 110, 50), kPaper = RGB(250, 246, 232), kPale = RGB(232, 240, 250);
    const DWORD title = Line(b, {{u"Text on a shared page", u"Times New Roman", 600, 700, 0, kNavy}}, {1800, 1500},
                             nullptr);
    b.TextShape({title}, {1440, 1080, 10800, 2520}, kPaper, 1);
    const RunSpec bullet{u"\u2022", u"Arial", 400, 400, 0, kWine};
    const DWORD first = Line(b,
                             {{u"Runs in several fonts, ", u"Arial", 400, 400, 0, kInk},
                              {u"each with its own", u"Times New Roman", 400, 400, kPDStyleItalic, kWine}},
                             {1800, 3600}, &bullet);
    const DWORD second = Line(b,
                              {{u"Two paragraphs, ", u"Courier New", 360, 400, 0, kForest},
                               {u"mixed fonts", u"Arial", 520, 700, 0, kInk},
                               {u" and sizes.", u"Times New Roman", 320, 400, 0, kNavy}},
                              {1800, 5040}, nullptr);
    b.TextShape({first, second}, {1440, 3240, 10800, 6480}, kPale, 2);
    b.AutoShape(kDiamond, {4320, 7920, 7920, 11520}, {kPDFillGradient, kYellow, kWhite, 0, 1}, 30, kBlack, 3);
}

// Points with the colour expected there: page counted from 0, x, y, colour, and for JPEG pictures
// a tolerance. They follow from the page functions above and must change with them. For example,
// page 2 at (6120, 6120) is where the heart covers the red rectangle, so green there proves the
// sort order.
constexpr PDSampleSpot kSpots[] = {
    // Each page's stroke annotation, at its first point.
    {0, 1000, 13700, PDSampleAnnotationColor(0)}, {1, 1000, 13400, PDSampleAnnotationColor(1)},
    {2, 1000, 13100, PDSampleAnnotationColor(2)}, {3, 1000, 12800, PDSampleAnnotationColor(3)},
    {0, 2500, 2000, kBlue},   {0, 8640, 3400, kRed},   {0, 6600, 1500, kWhite}, {0, 12000, 300, kWhite},
    {0, 300, 300, kWhite},    {1, 1000, 1000, kBlue},
    // The busy page's first regular pentagon leaves its frame's top corners white.
    {1, 6200, 800, kWhite},  {1, 12000, 15600, kWhite}, {2, 6120, 6120, kGreen},
    {2, 300, 300, kWhite},
    // The printed records' solid bar; the hatched one is checked by its two colours.
    {2, 6000, 1440, kYellow}, {2, 800, 800, kYellow},
    // The PNG sunset: sky, sea and sun, scaled 36 page units a pixel.
    {3, 1800, 1800, kSky},    {3, 1800, 3960, kSea},   {3, 3600, 2880, kSunDisc},
    // The JPEG quadrants, near but not at their colours.
    {3, 7560, 2160, kQuadrants[0], 12}, {3, 9720, 2160, kQuadrants[1], 12},
    {3, 7560, 3600, kQuadrants[2], 12}, {3, 9720, 3600, kQuadrants[3], 12},
    // The heart filled with the same picture, stretched over its frame.
    {3, 7560, 6120, kQuadrants[0], 12}, {3, 8200, 8400, kQuadrants[2], 12},
    {3, 12000, 300, kWhite},
    {4, 300, 300, kWhite},    {4, 6120, 14000, kWhite}, {-1, 0, 0, 0},
};

}  // namespace

// The table comes without a count: a reader has to stop at the entry whose page is -1.
const PDSampleSpot* PDSampleSpots() { return kSpots; }

// Adds the sample pages to the document in a fixed order, which the page numbers in kSpots rely
// on. On failure it returns false at once, and pages already saved stay in the document.
bool PDBuildSampleDocument(CPDDocument& doc) {
    // The picture codecs beside the viewer, as its start loads them.
    if (CDvApp* app = DvAppOf(doc.GetApp())) {
        app->StartupHook();
    }
    // Runs parallel to the titles below: entry i of both belongs to page i.
    void (*const pages[kPDSamplePageCount])(PageBuilder&) = {ShapesPage, BusyPage, MixedPage, PicturesPage,
                                                              TextPage};
    const char16_t* titles[kPDSamplePageCount] = {u"Shapes and fills", u"A busy slide", u"Drawn objects",
                                                  u"Pictures", u"Text"};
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
        // Comes after the page function has added its objects, so the lists cover all of them, and
        // before the page is saved. The page is saved before the loop asks for the next one.
        page->RebuildObjectLists();
        if (!doc.SaveWorkingPage()) {
            return false;
        }
    }
    return true;
}

bool PDBuildBusyDocument(CPDDocument& doc, int layers) {
    if (CDvApp* app = DvAppOf(doc.GetApp())) {
        app->StartupHook();
    }
    CPDPage* page = doc.NewPage();
    // The shape counter becomes a 16-bit sort key. More than 0xFFFF shapes would wrap it round,
    // and upper layers would sort below lower ones.
    if (!page || layers < 1 || layers * kPDBusyPageShapes > 0xFFFF) {
        return false;
    }
    PageBuilder builder(doc, page);
    BusyShapes(builder, layers);
    if (!builder.ok()) {
        return false;
    }
    page->RebuildObjectLists();
    return doc.SaveWorkingPage();
}

bool PDWriteSampleFile(const char* path) {
    // Declared before the document, which holds a pointer to it, so that it is destroyed after the
    // document.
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
    // The save options dialog is answered as a user would: with the tables, OK; the notice
    // after the save is closed with OK.
    HMODULE resources = LoadLibraryA("mbres.dll");
    // Kept so that the viewer's resource module can be put back after the save; the dialogs need
    // the loaded one while they are open.
    const HINSTANCE previousResources = PDSkin::ResourceModule();
    PDSkin::ResourceModule() = resources;
    // Has to be in place before SaveFile, which would otherwise wait on its dialogs for a user.
    pd::user::setModalDialogHandler([](HWND dialog) {
        // The tables button exists in the options dialog and not in the closing notice, so one
        // handler can answer both.
        if (GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables)) {
            CheckRadioButton(dialog, CDvSaveOptionsDlg::kWithoutTables, CDvSaveOptionsDlg::kWithTables,
                             CDvSaveOptionsDlg::kWithTables);
        }
        // The same message a click on OK sends: the button's id in the low word, the notification
        // in the high word, and the button's window as the other parameter.
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDOK | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    // Without the resource library the save is not tried at all, and the cleanup below still runs.
    const bool saved = resources && doc.SaveFile(path, 0);
    pd::user::setModalDialogHandler(nullptr);
    // Put back before the library is freed, so the viewer is not left with the handle of an
    // unloaded module.
    PDSkin::ResourceModule() = previousResources;
    if (resources) {
        FreeLibrary(resources);
    }
    if (!saved) {
        return false;
    }
    // Opened for update, which keeps the saved contents; a plain write mode would empty the file.
    FILE* file = std::fopen(path, "r+b");
    if (!file) {
        return false;
    }
    // Replaces the time the save wrote with the fixed one, so the stamp is the same from run to
    // run.
    const bool pinned = std::fseek(file, kWriteStampOffset, SEEK_SET) == 0 &&
                        std::fwrite(kFixedStamp, 1, sizeof kFixedStamp, file) == sizeof kFixedStamp;
    // The close comes first in the condition so that the file is closed even when the write
    // failed. Its result counts too, as buffered bytes may reach the disk, or fail to, at this
    // point.
    return std::fclose(file) == 0 && pinned;
}

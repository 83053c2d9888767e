// One imported shape entry becomes a composite object with a shape per sub-shape.
#include "pres_shape_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/memory.h"
#include "../share/node_kvf.h"
#include "color.h"
#include "composite_object.h"
#include "embedded_file.h"
#include "emf_player.h"
#include "file_header.h"
#include "page_header.h"
#include "plane_transform.h"
#include "pres_automation.h"
#include "pres_importer.h"
#include "record_fields.h"
#include "shape_kinds.h"
#include "unit_convert.h"
#include "wmf_player.h"

namespace {

constexpr BYTE kCvtLineSubtype = 201;
constexpr BYTE kCvtFreeformSubtype = 202;
constexpr BYTE kCvtPictureTransparent = 0x10;
constexpr LONG kCvtShapeTypeTable = 19;
constexpr DWORD kCvtLargeMetafile = 1000000;
constexpr double kCvtDegree = 0.017453292519943295;
constexpr int kCvtSiteFileProperty = 5;
constexpr DWORD kCvtValueText = 10;
constexpr WORD kCvtNodeType = 95;

// Both halves go through SHORT so that negative twips keep their sign: a low word of 0xFFEC comes
// out as -20, not 65516.
POINTS cvtUnpack(DWORD packed) { return {static_cast<SHORT>(LOWORD(packed)), static_cast<SHORT>(HIWORD(packed))}; }

// Flips, turns and bounds the four points of a bent connector in whole points; the sub-shape
// takes the new box and loses the flips (and the turn, once the points carry it). False when
// the turned points could not be made: the connector is then left out rather than drawn unturned.
bool cvtPlaceConnectorPoints(POINT p[4], ImportedShape* shape, float a) {
    // The connector runs along, down and along again, and a is the share of the width at which the
    // middle run stands. Left 10, top 20, width 100, height 40 and a 0.5 give (10,20), (60,20),
    // (60,60), (110,60).
    const float l = shape->left, t = shape->top, w = shape->width, h = shape->height;
    const float cx = l + w / 2, cy = t + h / 2;
    const LONG mid = static_cast<LONG>(l + w * a);
    p[0] = {static_cast<LONG>(l), static_cast<LONG>(t)};
    p[1] = {mid, static_cast<LONG>(t)};
    p[2] = {mid, static_cast<LONG>(t + h)};
    p[3] = {static_cast<LONG>(l + w), static_cast<LONG>(t + h)};
    for (int i = 0; i < 4; ++i) {
        // Mirrors about the box centre as 2 * centre - value. With left 10 and width 100 the
        // centre is 60, so x 10 becomes 110 and x 60 stays put.
        if (shape->horizontalFlip) p[i].x = static_cast<LONG>(2 * cx - static_cast<float>(p[i].x));
        if (shape->verticalFlip) p[i].y = static_cast<LONG>(2 * cy - static_cast<float>(p[i].y));
    }
    // The points now carry the flips. ConvertImportedShape reads these fields afterwards to set
    // the flip flags, so leaving them set would mirror the connector a second time.
    shape->horizontalFlip = 0;
    shape->verticalFlip = 0;
    // The test is on whole degrees: a rotation of 0.3 or 360 skips the turn, stays in the
    // sub-shape and reaches the finished shape through the caller.
    if (RoundHalfAway(shape->rotation) % 360 != 0) {
        const POINT centre{static_cast<LONG>(cx), static_cast<LONG>(cy)};
        POINT* turned = RotatePointArray(p, 4, &centre, shape->rotation * kCvtDegree);
        // Returning here leaves the box and rotation as they were, but the flips are already
        // cleared, so the sub-shape must not be drawn from after a failure.
        if (!turned) return false;
        std::memcpy(p, turned, sizeof(POINT) * 4);
        // RotatePointArray hands back a separate array, which is released here once its four
        // points are copied into p.
        free(turned);
        shape->rotation = 0;
    }
    // Starts from the first point rather than from zero, so a connector lying wholly at negative
    // or large coordinates still gets a tight box.
    LONG left = p[0].x, top = p[0].y, right = p[0].x, bottom = p[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, p[i].x);
        top = std::min(top, p[i].y);
        right = std::max(right, p[i].x);
        bottom = std::max(bottom, p[i].y);
    }
    shape->left = static_cast<float>(left);
    shape->top = static_cast<float>(top);
    shape->width = static_cast<float>(right - left);
    shape->height = static_cast<float>(bottom - top);
    return true;
}

// Opens the file for reading, so one that exists but cannot be read counts as missing. A null or
// empty path gives false without touching the disk.
bool cvtFileExists(const char* path) {
    FILE* f = path && *path ? std::fopen(path, "rb") : nullptr;
    if (f) std::fclose(f);
    return f != nullptr;
}

// A rich-media object: its place, the file its site names, and its own table on the page.
bool cvtPlaceNode(CPDNodeKVF* node, const ImportedShape& shape, CPDDocument* doc, CPDPage* page) {
    // This rectangle has y growing upwards, unlike the sub-shape's box, hence the minus signs: top
    // 10 and height 5 give a top of -200 and a bottom of -300 at 20 twips a point.
    RECT& r = node->GetInfo().m_rect;
    r.left = PointsToTwips(shape.left);
    r.top = -PointsToTwips(shape.top);
    r.right = PointsToTwips(shape.left + shape.width);
    r.bottom = -PointsToTwips(shape.top + shape.height);
    IPDImportHost* host = PDGetImportHost();
    const bool online = host && host->IsOnlineMode();
    // The media file is embedded only when the host is absent or not in online mode, and not for
    // this one node type. Nothing in this block can stop the node itself from being placed.
    if (!online && node->GetTypeName() != "OrvaneWeb") {
        KVFValue value{};
        // Get reports success with 0, and from then on the value has to be freed below, whatever
        // its type.
        if (node->GetInfo().m_properties.Get(kCvtSiteFileProperty, &value) == 0) {
            // The type is tested first because value.text has meaning only for a text value.
            if (value.type == kCvtValueText && cvtFileExists(value.value.text)) {
                char line[MAX_PATH + 32];
                std::snprintf(line, sizeof line, "LargeObject, %s", value.value.text);
                OutputDebugStringA(line);
                auto* file = new (std::nothrow) CPDEmbeddedFile(value.value.text);
                if (file) {
                    file->SetDocument(doc);
                    file->AttachDocument(doc);
                    // The file goes in before the node because the node has to record the file's
                    // key. A key of 0 means the page did not take the object, so it is still ours
                    // to delete.
                    const int key = doc->AddObjectToPage(file, kPresTableFiles, true, page);
                    if (key != 0) {
                        node->SetFileObjectKey(static_cast<DWORD>(key));
                    } else {
                        delete file;
                    }
                }
            }
            // Comes after the last use of value.value.text, which belongs to the value being
            // freed.
            PDFreeKVFValue(&value);
        }
    }
    node->Header().m_type = kCvtNodeType;
    node->SetDocument(doc);
    const int key = doc->AddObjectToPage(node, kPresTableNodes, false, page);
    // On false the node still belongs to the caller, which therefore keeps it in its record.
    if (key == 0) return false;
    node->SetKey(static_cast<DWORD>(key));
    // Bit 0 of the document's flags is raised only once a node really is on a page. A document
    // without a header is accepted.
    if (CPDFileHeader* header = doc->GetFileHeader()) header->m_flags |= 1;
    return true;
}

}  // namespace

CPDShape* BuildPlainAutoShape(BYTE type) {
    auto* shape = new (std::nothrow) CPDPlainAutoShape();
    if (shape) shape->SetShapeType(&type);
    return shape;
}

// Takes a list longer than count and trims it, but refuses a shorter one, so the count in the
// record and the stored adjustments agree. The caller owns the result; null means a short list or
// no memory.
CPDShape* BuildAutoShape(BYTE type, BYTE count, std::vector<LONG> values) {
    if (values.size() < count) return nullptr;
    auto* shape = new (std::nothrow) CPDAutoShape();
    if (!shape) return nullptr;
    // The type sits in the low byte and the count in the high byte: type 5 with one adjustment
    // packs to 0x0105.
    const WORD packed = static_cast<WORD>(type | (count << 8));
    shape->SetShapeTypeAndCount(&packed);
    values.resize(count);
    shape->SetAdjustments(std::move(values));
    return shape;
}

// The four-byte record holds the subtype in byte 0 and the point count in bytes 2 and 3. Extra
// points are cut off so that the list matches that count.
CPDShape* BuildLineShape(WORD count, std::vector<POINTS> points) {
    if (points.size() < count) return nullptr;
    auto* shape = new (std::nothrow) CPDLineShape();
    if (!shape) return nullptr;
    BYTE record[4] = {kCvtLineSubtype, 0, 0, 0};
    PDSetU16(record, 2, count);
    shape->SetLineRecord(record);
    points.resize(count);
    shape->SetPoints(std::move(points));
    return shape;
}

// Each point has one segment byte, so both lists must reach count and both are trimmed to it. The
// record is laid out as for a line, with its own subtype.
CPDShape* BuildFreeformShape(WORD count, std::vector<POINTS> points, std::vector<BYTE> segments) {
    if (points.size() < count || segments.size() < count) return nullptr;
    auto* shape = new (std::nothrow) CPDFreeformShape();
    if (!shape) return nullptr;
    BYTE record[4] = {kCvtFreeformSubtype, 0, 0, 0};
    PDSetU16(record, 2, count);
    shape->SetLineRecord(record);
    points.resize(count);
    segments.resize(count);
    shape->SetGeometry(std::move(points), std::move(segments));
    return shape;
}

CPDShape* ConvertAutoShape(const ImportedGeometry* geometry) {
    if (!geometry) return nullptr;
    const BYTE type = static_cast<BYTE>(geometry->autoShapeType & 0xFF);
    if (geometry->adjustmentCount <= 0 || !geometry->adjustments) {
        // A type that has adjustments is read back with its count byte: one read without any
        // is stored with a count of 0 and draws with its type's defaults.
        if (CPPTImporter::AdjustmentCount(type) > 0) return BuildAutoShape(type, 0, {});
        return BuildPlainAutoShape(type);
    }
    // The count is stored in a single byte. Without the limit, 256 adjustments would wrap to a
    // count of 0.
    const BYTE count = static_cast<BYTE>(std::min<LONG>(geometry->adjustmentCount, 255));
    std::vector<LONG> values(count);
    for (BYTE i = 0; i < count; ++i) {
        float v = geometry->adjustments[i];
        // A rounded rectangle that reads no corner keeps the program's own default.
        if (geometry->autoShapeType == 5 && v <= -999.0f) v = 0.1666667f;
        values[i] = ToUnits1e7(v);
    }
    return BuildAutoShape(type, count, std::move(values));
}

// Node i has its x at points[2 * i] and its y right after, so the array must hold twice nodeCount
// values. More than 0xFFFF nodes are refused because the record keeps the count in a WORD. Both
// arrays are copied and stay the caller's.
CPDShape* ConvertFreeform(const ImportedPath* path) {
    if (!path || !path->points || !path->segmentTypes || path->nodeCount <= 0 || path->nodeCount > 0xFFFF) {
        return nullptr;
    }
    const size_t n = static_cast<size_t>(path->nodeCount);
    std::vector<POINTS> points(n);
    std::vector<BYTE> segments(n);
    for (size_t i = 0; i < n; ++i) {
        points[i] = cvtUnpack(PointsToTwipsPacked(static_cast<float>(path->points[2 * i]),
                                                  static_cast<float>(path->points[2 * i + 1])));
        segments[i] = static_cast<BYTE>(path->segmentTypes[i] & 0xFF);
    }
    return BuildFreeformShape(static_cast<WORD>(n), std::move(points), std::move(segments));
}

CPDShape* ConvertLine(const ImportedLineGeometry* line) {
    if (!line) return nullptr;
    std::vector<POINTS> points = {cvtUnpack(PointsToTwipsPacked(line->x1, line->y1)),
                                  cvtUnpack(PointsToTwipsPacked(line->x2, line->y2))};
    return BuildLineShape(2, std::move(points));
}

// The two bent types rewrite the sub-shape's box, flips and rotation through
// cvtPlaceConnectorPoints, so the caller has to read them again afterwards. The straight type
// leaves the sub-shape alone.
CPDShape* ConvertConnector(const ImportedConnector* connector, ImportedShape* shape) {
    if (!connector || !shape) return nullptr;
    float a = connector->firstAdjustment;
    // An adjustment outside the range between -999 and 999 is replaced by 1, which puts the middle
    // run at the far end of the width: left 10 and width 100 give x 110.
    if (a <= -999.0f || a >= 999.0f) a = 1.0f;
    if (connector->connectorType == 1) {
        const float l = shape->left, t = shape->top, w = shape->width, h = shape->height;
        POINTS p[2] = {cvtUnpack(PointsToTwipsPacked(l, t)), cvtUnpack(PointsToTwipsPacked(l + w, t + h))};
        // Mirroring happens in twips here: left 10 and width 100 give ends at 200 and 2200 with
        // the centre at 1200, so a horizontal flip swaps the ends.
        const int cx = PointsToTwips(l + w / 2), cy = PointsToTwips(t + h / 2);
        for (POINTS& q : p) {
            if (shape->horizontalFlip) q.x = static_cast<SHORT>(2 * cx - q.x);
            if (shape->verticalFlip) q.y = static_cast<SHORT>(2 * cy - q.y);
        }
        return BuildLineShape(2, {p[0], p[1]});
    }
    // Other connector types are turned away before the sub-shape is changed.
    if (connector->connectorType != 2 && connector->connectorType != 3) return nullptr;
    if (connector->connectorType == 2) {
        // Snaps a bend that is nearly at an end onto it. At 0.99 a connector 100 points wide would
        // otherwise keep a stub about one point long. Exactly 0.98 and 0.02 are left as they are.
        if (a > 0.98f && a < 1.0f) a = 1.0f;
        if (a > 0.0f && a < 0.02f) a = 0.0f;
    }
    POINT p[4];
    if (!cvtPlaceConnectorPoints(p, shape, a)) return nullptr;
    if (connector->connectorType == 2) {
        std::vector<POINTS> points(4);
        for (int i = 0; i < 4; ++i) {
            // The placed points are whole points, so 20 times the value is twips. A SHORT holds
            // that up to 1638 points.
            points[static_cast<size_t>(i)] = {static_cast<SHORT>(p[i].x * 20), static_cast<SHORT>(p[i].y * 20)};
        }
        return BuildLineShape(4, std::move(points));
    }
    LONG coords[8];
    LONG kinds[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        // These stay in points, unlike the branch above, because ConvertFreeform does the
        // conversion to twips itself.
        coords[2 * i] = p[i].x;
        coords[2 * i + 1] = p[i].y;
    }
    // The path borrows two local arrays, which is enough because ConvertFreeform copies them
    // before it returns.
    ImportedPath path{1, 4, coords, kinds};
    return ConvertFreeform(&path);
}

CPDShape* ConvertPicture(ImportedPicture* picture, CPDDocument* doc, BYTE pictureFlag) {
    if (!picture) return nullptr;
    auto* shape = new (std::nothrow) CPDPictureShape();
    if (!shape) return nullptr;
    // The picture shape's own field order: colour, image size, crops, flags, levels, key.
    BYTE r[kPDPictureRecordSize] = {};
    const bool transparent = picture->transparent != 0;
    // Bytes 0 to 2 stay zero for a picture without a transparent colour, and the flag bit set
    // further down tells the two cases apart.
    if (transparent) SetColor24(r, picture->transparentColor);
    PDSetU16(r, 3, static_cast<WORD>(picture->image.width));
    PDSetU16(r, 5, static_cast<WORD>(picture->image.height));
    // Crops are stored in twips while the image size above them is stored as read.
    PDSetU16(r, 7, static_cast<WORD>(PointsToTwips(picture->cropLeft)));
    PDSetU16(r, 9, static_cast<WORD>(PointsToTwips(picture->cropTop)));
    PDSetU16(r, 11, static_cast<WORD>(PointsToTwips(picture->cropRight)));
    PDSetU16(r, 13, static_cast<WORD>(PointsToTwips(picture->cropBottom)));
    // The colour type and the transparency bit share one byte, so a colour type of 1 with a keyed
    // colour is stored as 0x11.
    r[kPDPictureFlags] = static_cast<BYTE>(picture->colorType | (transparent ? kCvtPictureTransparent : 0));
    r[kPDPictureFirstLevel] = static_cast<BYTE>(FractionToPercent(picture->brightness));
    r[kPDPictureSecondLevel] = static_cast<BYTE>(FractionToPercent(picture->contrast));
    // A keyed colour must survive exactly: no JPEG then.
    const int key = AddImportedPicture(&picture->image, doc, transparent ? kPresPictureNoJpeg : pictureFlag);
    PDSetU32(r, kPDPictureKey, static_cast<DWORD>(key));
    shape->SetPictureRecord(r);
    return shape;
}

// Dereferences both pointers unchecked and relies on the tests in ConvertMetafileShape. The player
// fills the table shape, which the caller then owns.
CPDShape* ConvertEmfShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc) {
    auto* table = new (std::nothrow) CPDTableShape();
    if (!table) return nullptr;
    table->SetDocument(doc);
    const RECT target{static_cast<LONG>(shape->left), static_cast<LONG>(shape->top),
                      static_cast<LONG>(shape->left + shape->width), static_cast<LONG>(shape->top + shape->height)};
    {
        // The inner block ends the player's life before the table's flags are read, so whatever
        // its destructor does to the table comes first.
        CPDEmfPlayer player(metafile->bits, static_cast<DWORD>(metafile->size), doc, table, target);
        player.PlayEx(shape->shapeType == kCvtShapeTypeTable);
    }
    // Adds the bit to flags the player may have set. ConvertImportedShape in turn starts from
    // these flags, so the bit lasts into the stored shape.
    table->SetFlags(static_cast<BYTE>(table->GetFlags() | kPDShapeOriginRelative));
    return table;
}

CPDShape* ConvertWmfShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc) {
    auto* table = new (std::nothrow) CPDTableShape();
    if (!table) return nullptr;
    table->SetDocument(doc);
    PDWmfPlaceable header;
    // Without units per inch the bounds are made up from the sub-shape's size. 576 units an inch
    // are 8 units a point, so a width of 100 points becomes a right edge of 800.
    if (metafile->unitsPerInch == 0) {
        header.unitsPerInch = 576;
        header.right = static_cast<SHORT>(RoundHalfAway(shape->width * 8));
        header.bottom = static_cast<SHORT>(RoundHalfAway(shape->height * 8));
    } else {
        header.left = static_cast<SHORT>(metafile->boundsLeft);
        header.top = static_cast<SHORT>(metafile->boundsTop);
        header.right = static_cast<SHORT>(metafile->boundsRight);
        header.bottom = static_cast<SHORT>(metafile->boundsBottom);
        header.unitsPerInch = static_cast<WORD>(metafile->unitsPerInch);
    }
    CPDWmfPlayer player(metafile->bits, static_cast<DWORD>(metafile->size), doc, table);
    // Mapping, clip mode and scale all have to be set before PlayRecords, which does the drawing.
    player.SetupMapping(header, true, PDWmfWindow{});
    player.SetClipRunMode(0);
    // Only data above 1000000 bytes switches the clip run mode; exactly that size stays at 0.
    if (static_cast<DWORD>(metafile->size) > kCvtLargeMetafile) player.SetClipRunMode(1);
    player.SetContentScale(metafile->scale);
    player.PlayRecords();
    return table;
}

CPDShape* ConvertMetafileShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc) {
    // The single gate for both metafile converters, which use these pointers and the size without
    // testing them again.
    if (!metafile || !shape || !doc || !metafile->bits || metafile->size <= 0) return nullptr;
    // Format 16 is played as an enhanced metafile and every other value as a Windows metafile.
    return metafile->format == 16 ? ConvertEmfShape(metafile, shape, doc) : ConvertWmfShape(metafile, shape, doc);
}

bool HasFillTransparency(const ImportedFill& fill, const ImportedShape& shape) {
    switch (fill.kind) {
    case kImportedFillSolid:
    case kImportedFillPattern10:
    case kImportedFillGradient10:
    case kImportedFillTexture10:
    case kImportedFillPicture10:
        return fill.transparency > 0;
    case kImportedFillNone:
        // A shape whose fill was dropped on import has no transparency value left in the fill, so
        // the answer comes from the mark kept on the shape.
        return shape.droppedFillTransparent != 0;
    default:
        return false;
    }
}

// Releases the items with PDFree and no destructor, so they must be plain blocks from the matching
// allocator. The list object itself survives, empty, and can be filled again.
void ClearImportedList(std::vector<void*>* list) {
    if (!list) return;
    for (void* item : *list) PDFree(item);
    list->clear();
}

IDispatch* GetShapeOLEFormat(IDispatch* shape) {
    return shape ? CPPTAutomation::GetObjectByName(shape, "OLEFormat") : nullptr;
}

// Returns 1 only with a string in out, which the caller must then clear. VariantInit does not
// release earlier contents, so out should come in empty.
int GetOLEFormatProgID(IDispatch* oleFormat, VARIANT* out) {
    if (!oleFormat || !out) return 0;
    VariantInit(out);
    if (!CPPTAutomation::GetValueByName(out, "ProgID", oleFormat)) return 0;
    if (out->vt != VT_BSTR) {
        // A ProgID of another type is released here, so a result of 0 leaves the caller nothing to
        // clear.
        VariantClear(out);
        return 0;
    }
    return 1;
}

IDispatch* GetOLEFormatObject(IDispatch* oleFormat) {
    return oleFormat ? CPPTAutomation::GetObjectByName(oleFormat, "Object") : nullptr;
}

// Returns the composite's key, or 0 when none was stored. Sub-shapes go onto the page first
// because the composite's child records need their keys. The document must have a working page.
LONG CPPTImporter::ConvertImportedShape(ImportedShapeEntry* entry, CPDDocument* document, BYTE* firstFillDone,
                                        int* firstFillKey, bool onBackground, int origin, BYTE pictureFlag) {
    CPDPage* page = document ? document->GetWorkingPage() : nullptr;
    if (!entry || !page || !firstFillDone || !firstFillKey) return 0;
    const ImportedColorScheme* scheme = entry->scheme;
    const DWORD position = PointsToTwipsPacked(entry->left, entry->top);
    const DWORD size = PointsToTwipsPacked(entry->width, entry->height);
    // True only for an entry of exactly one sub-shape that has text; the build effect is converted
    // differently for it.
    const bool oneWithText =
        entry->itemCount == 1 && entry->shapes && entry->shapes[0] && entry->shapes[0]->hasText;

    CPDCompositePlacement placement;
    placement.flags = static_cast<BYTE>(entry->kind);
    placement.x = static_cast<SHORT>(LOWORD(position));
    placement.y = static_cast<SHORT>(HIWORD(position));
    placement.width = static_cast<SHORT>(LOWORD(size));
    placement.height = static_cast<SHORT>(HIWORD(size));
    placement.angle = static_cast<SHORT>(ToTenths(entry->rotation));
    placement.sortKey = static_cast<WORD>(entry->zOrder);
    placement.actionKey = static_cast<DWORD>(AddImportedActionPair(entry->actions, document));
    placement.buildKey = static_cast<DWORD>(AddImportedBuildEffect(&entry->buildEffect, oneWithText, document));
    placement.thirdKey = kPDNoKey;
    placement.placeholderKey = static_cast<DWORD>(AddImportedQsPlaceholder(&entry->qsTags, document));
    placement.placementKind = static_cast<DWORD>(origin);
    auto* composite = new (std::nothrow) CPDCompositeObject();
    if (!composite) return 0;
    composite->SetPlacement(placement);
    composite->SetDocument(document);
    composite->AttachDocument(document);

    bool transparent = false;
    // If either array is missing the loop does not run, and the entry ends as an empty composite
    // that is deleted below.
    for (LONG i = 0; i < entry->itemCount && entry->shapes && entry->contents; ++i) {
        ImportedShape* sub = entry->shapes[i];
        void* content = entry->contents[i];
        if (!sub || !content) continue;
        // Position, size and rotation are kept in variables, not constants, because the connector
        // case replaces them after conversion.
        DWORD subPosition = PointsToTwipsPacked(sub->left, sub->top);
        DWORD subSize = PointsToTwipsPacked(sub->width, sub->height);
        SHORT rotation = static_cast<SHORT>(ToTenths(sub->rotation));
        // One transparent fill is enough to mark the whole group, so once found it is not looked
        // for again.
        if (!transparent) transparent = HasFillTransparency(sub->fill, *sub);

        int fillKey;
        // The first fill converted is remembered through the caller's two pointers, which can
        // outlast this call. If it got key 7, a later background fill reuses 7, while any other
        // kind is converted anew. A remembered -1 is not reused.
        if (!*firstFillDone) {
            fillKey = AddImportedFillFormat(&sub->fill, document, scheme);
            *firstFillKey = fillKey;
            *firstFillDone = 1;
        } else if (sub->fill.kind == kImportedFillBackground && *firstFillKey != -1) {
            fillKey = *firstFillKey;
        } else {
            fillKey = AddImportedFillFormat(&sub->fill, document, scheme);
        }
        const int lineKey = AddImportedLineFormat(&sub->line, document, scheme);
        const int shadowKey = AddImportedShadowFormat(&sub->shadow, document, scheme);
        const int threeDKey = AddImportedThreeDFormat(&sub->threeD, document, scheme);
        const LONG textKey = sub->hasText ? ConvertTextFrame(&sub->text, sub, document) : -1;

        // A content record whose first field is 0 is a picture the program drew as a metafile.
        // Not so the maker's own objects: their record starts with the flag of properties read,
        // 0 for an object the program gave no OLE format, and holds a node, no metafile.
        const bool own = sub->importKind == 33 || sub->importKind == 35;
        // Reads the first LONG of the content whatever its kind, so each record type must begin
        // with one.
        const LONG kind =
            !own && *static_cast<const LONG*>(content) == 0 ? kImportedKindMetafile : sub->importKind;
        CPDShape* shape = nullptr;
        switch (kind) {
        case kImportedKindAutoShape:
            shape = ConvertAutoShape(static_cast<ImportedGeometry*>(content));
            break;
        case 5:
            shape = ConvertFreeform(static_cast<ImportedPath*>(content));
            break;
        case 9:
            shape = ConvertLine(static_cast<ImportedLineGeometry*>(content));
            break;
        case kImportedKindPicture:
            shape = ConvertPicture(static_cast<ImportedPicture*>(content), document, pictureFlag);
            break;
        case 31:
            shape = ConvertConnector(static_cast<ImportedConnector*>(content), sub);
            // The bent connectors have changed the sub-shape by now. The values taken before the
            // switch would place the shape by its old box and turn it twice.
            subPosition = PointsToTwipsPacked(sub->left, sub->top);
            subSize = PointsToTwipsPacked(sub->width, sub->height);
            rotation = static_cast<SHORT>(ToTenths(sub->rotation));
            break;
        case kImportedKindMetafile:
            shape = ConvertMetafileShape(static_cast<ImportedMetafile*>(content), sub, document);
            break;
        case 33:
        case 35: {
            auto* record = static_cast<ImportedOwnObject*>(content);
            auto* node = static_cast<CPDNodeKVF*>(record->node);
            // Clearing the pointer keeps the record from holding a node that the page owns. If
            // placing failed, the node stays with the record.
            if (node && cvtPlaceNode(node, *sub, document, page)) record->node = nullptr;  // the page owns it now
            // Such a node never joins the composite. An entry made only of these objects therefore
            // returns 0 although its nodes are on the page.
            continue;
        }
        default:
            // An unknown kind gives up the whole entry, whereas a sub-shape that merely fails to
            // convert is skipped and the rest go on.
            delete composite;
            return 0;
        }
        if (!shape) continue;
        // Starts from the flags the converter left, such as the origin bit of an enhanced
        // metafile, and only adds to them.
        BYTE flags = shape->GetFlags();
        if (shadowKey != -1) flags |= kPDShapeShadowEffect;
        if (threeDKey != -1) flags |= kPDShapeThreeDEffect;
        if (sub->horizontalFlip) flags |= kPDShapeFlipH;
        if (sub->verticalFlip) flags |= kPDShapeFlipV;
        if (sub->hidden) {
            flags |= kPDShapeStartsHidden;
            shape->SetVisible(false);
        }
        shape->SetFlags(flags);
        if (sub->shapeType == 6 || sub->shapeType == 7 || sub->shapeType == 13) shape->SetNeedsClip(true);
        shape->SetPosition(subPosition);
        shape->SetSize(subSize);
        shape->SetRotation(rotation);
        shape->SetFillKey(static_cast<DWORD>(fillKey));
        shape->SetLineKey(static_cast<DWORD>(lineKey));
        // One slot serves both effects and the shadow comes first: shadow key 4 with 3-D key 9
        // stores 4, and 9 is stored only when the shadow key is -1.
        shape->SetEffectKey(static_cast<DWORD>(shadowKey != -1 ? shadowKey : threeDKey));
        shape->SetTextKey(static_cast<DWORD>(textKey));
        shape->SetDocument(document);
        shape->AttachDocument(document);
        const int key = document->AddObjectToPage(shape, kPresTableShapes, false, page);
        // The page did not take the shape, so it is deleted here and the remaining sub-shapes
        // carry on.
        if (key == 0) {
            delete shape;
            continue;
        }
        CPDCompositeChild child;
        child.x = static_cast<SHORT>(LOWORD(subPosition));
        child.y = static_cast<SHORT>(HIWORD(subPosition));
        child.object = shape;
        child.key = static_cast<DWORD>(key);
        composite->AddChild(&child);
        // The stored count is separate from the child list and has to rise with each AddChild. It
        // is a byte, so it can express at most 255 children.
        composite->SetStoredChildCount(static_cast<BYTE>(composite->GetStoredChildCount() + 1));
    }
    // A group with a transparent fill shows what lies under it: an animation frame draws it
    // whole every time.
    composite->SetNeedsFullRedraw(transparent);
    // A composite without children is not stored; this also covers entries whose sub-shapes all
    // failed.
    if (composite->GetChildCount() == 0) {
        delete composite;
        return 0;
    }
    const int key =
        document->AddObjectToPage(composite, onBackground ? kPresTableBackground : kPresTableComposites, false, page);
    if (key == 0) {
        delete composite;
        return 0;
    }
    return key;
}

bool CPPTImporter::ApplySlideSettings(ImportedSlide* slide, CPDDocument* document, CPDPage* page) {
    if (!slide || !document || !page) return false;
    // The slide is measured in points and the page in twips: 720 by 540 points become 14400 by
    // 10800.
    page->SetSize(RoundHalfAway(slide->width * 20), RoundHalfAway(slide->height * 20));
    const ImportedTransition& t = slide->transition;
    PDTransitionInfo info;
    // Advancing on click is bit 0, on time bit 1, and hidden is 0x10. A slide that advances both
    // ways gives 3, and a hidden one that advances on click gives 0x11.
    info.flags = static_cast<BYTE>((t.advanceOnClick ? 1 : 0) | (t.advanceOnTime ? 2 : 0) | (t.hidden ? 0x10 : 0));
    // The time loses its sign and is kept as a whole number of thousandths, so 2.5 is stored as
    // 2500.
    info.advance = static_cast<DWORD>(AbsToThousandths(t.advanceTime));
    info.speed = static_cast<BYTE>(t.speed);
    info.effect = static_cast<WORD>(t.entryEffect & 0xFFFF);
    // All ones is the same value a key of -1 takes when stored as a DWORD; no sound is taken from
    // the imported transition here.
    info.soundRef = 0xFFFFFFFFu;
    page->SetTransition(info);
    return true;
}

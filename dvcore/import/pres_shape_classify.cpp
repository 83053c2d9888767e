// Shape classification: how each shape of a slide will be represented (natively, as a bitmap,
// as an exported metafile, as one of the viewer's own objects), and the shape's record.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "../model/memory.h"
#include "pres_importer.h"
#include "unit_convert.h"

namespace {

// Holds one reference and releases it at the end of the scope. take() hands the reference to the
// caller, who must then release it, and leaves the holder empty.
struct ClassifyDispatch {
    IDispatch* p = nullptr;
    ~ClassifyDispatch() {
        if (p) p->Release();
    }
    IDispatch* take() {
        IDispatch* t = p;
        p = nullptr;
        return t;
    }
};

// The first two are import kinds. The next two go into pictureMode and say how the export is made,
// so a shape can have the metafile kind and the enhanced mode together.
constexpr LONG kClassifyMetafile = 32;
constexpr LONG kClassifyPicture = 13;
constexpr LONG kClassifyWholePicture = 255;
constexpr LONG kClassifyEnhanced = 16;
constexpr LONG kClassifyNotSet = -2;

bool classifyThreeDVisible(IDispatch* shape) { return CPPTImporter::HasVisibleThreeD(shape) != 0; }

// The Type of the shape's fill when the fill is visible, else -2; the fill is handed out.
LONG classifyVisibleFillType(IDispatch* shape, IDispatch** fillOut, bool* hasFill) {
    ClassifyDispatch fill;
    *hasFill = CPPTAutomation::GetFill(shape, &fill.p) && fill.p;
    LONG type = kClassifyNotSet;
    if (*hasFill && CPPTAutomation::GetVisible(fill.p)) type = CPPTAutomation::GetType(fill.p);
    // The fill is handed out even when it is invisible, and it is null when the shape has none.
    // Without fillOut the holder releases it on return.
    if (fillOut) *fillOut = fill.take();
    return type;
}

// Case-insensitive, over the literal's own length.
bool classifyProgIdIs(const char* progId, const char* literal) {
    return strncasecmp(progId, literal, std::strlen(literal)) == 0;
}

// The viewer's own objects and the OLE kind of the others, from the object's ProgID.
LONG classifyOleObject(IDispatch* shape, ShapeImportInfo* info, int version) {
    // An object starts as a plain one, kind 1, and the tests below refine that. What is not the
    // viewer's own object ends as a metafile, except that from version 11 an object without a
    // readable ProgID is exported whole as a picture.
    info->oleKind = 1;
    ClassifyDispatch ole;
    BSTR id = nullptr;
    if (CPPTAutomation::GetOLEFormat(shape, &ole.p) && ole.p) id = CPPTAutomation::GetProgID(ole.p);
    if (!id) {
        if (version >= 11) {
            info->pictureMode = kClassifyWholePicture;
            return kClassifyPicture;
        }
        return kClassifyMetafile;
    }
    char full[260];
    CPPTAutomation::WideToAnsi(id, full, sizeof full);
    SysFreeString(id);
    char base[260];
    std::memcpy(base, full, sizeof base);
    // Cuts the version number off, so "Word.Document.12" is compared as "Word.Document".
    if (char* dot = std::strrchr(base, '.')) *dot = '\0';
    if (classifyProgIdIs(base, "OrvaneKVFObject.OrvaneKVFObject")) {
        info->readActions = 0;
        return 35;
    }
    if (classifyProgIdIs(base, "OrvaneObj.OrvaneObj")) {
        info->readActions = 0;
        return 33;
    }
    if (classifyProgIdIs(base, "ShockwaveFlash.ShockwaveFlash")) {
        info->readActions = 0;
        info->oleKind = 2;
    } else if (classifyProgIdIs(base, "Word.Document")) {
        info->oleKind = 4;
    } else if (classifyProgIdIs(full, "Excel.Sheet.8")) {
        // Tested on the full ProgID and ahead of the general Excel test, because "Excel.Sheet.8"
        // without its number would match that one and come out as 5.
        info->oleKind = 7;
    } else if (classifyProgIdIs(base, "Excel.Sheet")) {
        info->oleKind = 5;
    } else if (classifyProgIdIs(base, "PowerPoint.Show")) {
        info->oleKind = 6;
    }
    return kClassifyMetafile;
}

bool classifyTitlePlaceholderType(LONG type) { return type == 1 || type == 3 || type == 5; }

}  // namespace

// Each field is cleared once released, so a second call does nothing. The four pointers must be
// null or held references on entry; an uninitialised record would have garbage released.
void CPPTImporter::ReleaseShapeInfo(ShapeImportInfo* info) {
    if (!info) return;
    for (IDispatch** held : {&info->nodes, &info->textRange, &info->textFrame, &info->fill}) {
        if (*held) (*held)->Release();
        *held = nullptr;
    }
}

// Stops at the first visible item; items count from 1. If the item list cannot be had the group is
// taken as visible, while an empty list gives 0.
LONG CPPTImporter::GroupHasVisibleItem(IDispatch* group) {
    ClassifyDispatch items;
    if (!CPPTAutomation::GetGroupItems(group, &items.p) || !items.p) return 1;
    LONG count = CPPTAutomation::GetGroupItemsCount(items.p);
    for (LONG i = 1; i <= count; ++i) {
        ClassifyDispatch item;
        if (CPPTAutomation::CallGroupItemsItem(static_cast<int>(i), items.p, &item.p) && item.p &&
            CPPTAutomation::GetVisible(item.p))
            return 1;
    }
    return 0;
}

// The limits are exclusive: from version 10 a group of 74 items is still read item by item and one
// of 75 is not; before that the largest is 35.
bool CPPTImporter::GroupReadItemByItem(int version, LONG count) { return count < (version >= 10 ? 75 : 36); }

// Settles the import kind from the shape's type, then from whatever the viewer might not draw
// itself: 3-D, shadow, fill, nodes and text. The result is both returned and stored in info->kind.
// What was read on the way stays in info for ReadShapeRecord, so info holds references until
// ReleaseShapeInfo. The call can also set m_classifierFlag and read the page title.
LONG CPPTImporter::ClassifyShape(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info, LONG animate,
                                 LONG entryEffect) {
    // The release comes before the reset, which would otherwise overwrite the pointers and leak
    // their references. Info must therefore be zeroed before its first use.
    ReleaseShapeInfo(info);
    *info = ShapeImportInfo{};
    const int version = InstalledVersion();
    const LONG type = CPPTAutomation::GetType(shape);
    info->kind = type;
    info->shapeType = type;
    info->readActions = 1;
    info->animate = animate;
    info->entryEffect = entryEffect;
    info->shadow.type = kClassifyNotSet;
    info->fillType = kClassifyNotSet;
    info->placeholderType = kClassifyNotSet;

    // Embedded objects and controls are settled by their ProgID alone. They return before the
    // notes mode is looked at, so that mode does not change their readActions.
    if (type == 7 || type == 12) return info->kind = classifyOleObject(shape, info, version);
    if (m_notesMode) info->readActions = 0;

    // The autoshape steps set textSteps when they find no reason to stop, so an autoshape passes
    // through both blocks and a text box only through the second.
    bool autoShape = false;  // goes on with the autoshape steps
    bool textSteps = false;  // goes on with the text steps only
    switch (type) {
    case 2:
        return info->kind = kClassifyMetafile;
    // A freeform is drawn from its nodes only when it has no visible 3-D and no shadow and its
    // nodes can be read. The tests run in that order, and the first failure makes it a picture or
    // a metafile.
    case 5: {
        if (classifyThreeDVisible(shape)) {
            // With version 10 a freeform with 3-D but no text is exported as a whole picture; one
            // with text stays a metafile.
            if (version == 10 && !m_backgroundMode) {
                ClassifyDispatch frame;
                bool text = CPPTAutomation::GetTextFrame(shape, &frame.p) && frame.p && CPPTAutomation::GetHasText(frame.p);
                if (!text) {
                    info->pictureMode = kClassifyWholePicture;
                    return info->kind = kClassifyPicture;
                }
            }
            return info->kind = kClassifyMetafile;
        }
        info->shadow = ImportShadowFormat(shape, document, 5);
        // Marks the shadow as read, so that ReadShapeRecord takes it from info instead of asking
        // the program again.
        info->shadowRead = 1;
        if (info->shadow.type != kClassifyNotSet) return info->kind = kClassifyMetafile;
        bool hasFill = false;
        info->fillType = classifyVisibleFillType(shape, nullptr, &hasFill);
        ClassifyDispatch nodes;
        LONG count = 0;
        if (CPPTAutomation::GetNodes(shape, &nodes.p) && nodes.p) count = CPPTAutomation::GetCount(nodes.p);
        info->nodes = nodes.take();
        info->nodeCount = count;
        if (count >= 1) {
            // With m_importOption at 0 a freeform of 5 nodes is still read as a path and one of 6
            // becomes a metafile.
            if (m_classifierFlag || (m_importOption == 0 && count > 5)) return info->kind = kClassifyMetafile;
            return info->kind = 5;
        }
        // One freeform without readable nodes in version 9 sets the flag, and while it is set the
        // test above turns freeforms with nodes into metafiles too.
        if (version == 9) m_classifierFlag = 1;
        return info->kind = kClassifyMetafile;
    }
    // A group stays a group only when m_importOption is set; otherwise it is exported as one
    // metafile.
    case 6:
        info->readActions = 0;
        return info->kind = m_importOption ? 6 : kClassifyMetafile;
    case 9:
        // A line is drawn natively only when it has exactly two nodes, its end points. Before
        // version 10 the nodes are not asked for and lines become metafiles.
        if (version >= 10 && !classifyThreeDVisible(shape)) {
            ClassifyDispatch nodes;
            LONG count = 0;
            if (CPPTAutomation::GetNodes(shape, &nodes.p) && nodes.p) count = CPPTAutomation::GetCount(nodes.p);
            info->nodes = nodes.take();
            info->nodeCount = count;
            if (count == 2) return info->kind = 9;
        }
        return info->kind = kClassifyMetafile;
    case 13:
    case 16:  // media is shown as its picture
        return info->kind = kClassifyPicture;
    // A placeholder is judged by its placeholder type and by having a text frame or a visible
    // fill. Types 2, 6 and 7 need the frame to go on as autoshapes, while 1, 3, 4, 5 and 13 to 17
    // go on with either. A type that could not be read stays -2 and takes the last branch.
    case 14: {
        ClassifyDispatch format;
        if (CPPTAutomation::GetPlaceholderFormat(shape, &format.p) && format.p)
            info->placeholderType = CPPTAutomation::GetPlaceholderType(format.p);
        info->readActions = 0;
        ClassifyDispatch fill;
        bool hasFill = CPPTAutomation::GetFill(shape, &fill.p) && fill.p;
        bool visibleFill = hasFill && CPPTAutomation::GetVisible(fill.p);
        bool frame = CPPTAutomation::GetHasTextFrame(shape) != 0;
        const LONG p = info->placeholderType;
        if (frame || visibleFill) {
            if (p == 2 || p == 6 || p == 7) {
                if (!frame) return info->kind = kClassifyMetafile;
                autoShape = true;
            } else if (p == 1 || p == 3 || p == 4 || p == 5 || (p >= 13 && p <= 17)) {
                autoShape = true;
            } else if (p == 9 || p == 10) {
                return info->kind = kClassifyMetafile;
            } else {
                if (version >= 11) info->pictureMode = kClassifyEnhanced;
                return info->kind = kClassifyMetafile;
            }
        } else {
            // With neither frame nor visible fill, version 11 and later export a picture unless
            // the type is 1, and version 10 does so for type 7 only; the rest become metafiles.
            if ((version >= 11 && p != 1) || (version == 10 && p == 7)) {
                info->pictureMode = kClassifyWholePicture;
                return info->kind = kClassifyPicture;
            }
            return info->kind = kClassifyMetafile;
        }
        break;
    }
    case 22:
        info->pictureMode = kClassifyWholePicture;
        return info->kind = kClassifyPicture;
    case 1:
        autoShape = true;
        break;
    case 4:
    case 17:
        info->autoShapeType = 1;  // text boxes and comments are rectangles
        textSteps = true;
        break;
    case 15: {
        if (version >= 10) {
            // The rotation is truncated, so a turn of 0.9 degrees still counts as none. Only an
            // unturned shape without 3-D in version 10 keeps the ordinary metafile; from version
            // 11 the enhanced one is used whatever the rotation.
            bool flat = version == 10 && TruncToInt(CPPTAutomation::GetRotation(shape)) == 0 &&
                        !classifyThreeDVisible(shape);
            if (!flat) info->pictureMode = kClassifyEnhanced;
        }
        return info->kind = kClassifyMetafile;
    }
    case 19:
        if (version >= 10) info->pictureMode = kClassifyEnhanced;
        return info->kind = kClassifyMetafile;
    default:
        return info->kind = kClassifyMetafile;
    }

    if (autoShape) {
        const LONG ast = CPPTAutomation::GetAutoShapeType(shape);
        if (version >= 10) {
            // A connector shows itself by an autoshape type of -2 together with the Connector
            // property. The tests below pick those that can be drawn as kind 31.
            if (ast == kClassifyNotSet && CPPTAutomation::GetConnector(shape)) {
                ClassifyDispatch cf;
                LONG ct = 0, begin = 0, end = 0;
                if (CPPTAutomation::GetConnectorFormat(shape, &cf.p) && cf.p) {
                    ct = CPPTAutomation::GetConnectorType(cf.p);
                    begin = CPPTAutomation::GetBeginConnected(cf.p);
                    end = CPPTAutomation::GetEndConnected(cf.p);
                }
                if (ct == 1) return info->kind = 31;
                // Apart from type 3, a connector at most one point wide or high is in effect a
                // straight line, whatever its type says.
                if (ct != 3 && (CPPTAutomation::GetWidth(shape) <= 1.0f || CPPTAutomation::GetHeight(shape) <= 1.0f))
                    return info->kind = 31;
                // For a type 2 connector attached at neither end the second adjustment decides:
                // 0.5 makes it a metafile, while 0, or adjustments that cannot be read, leave it
                // at kind 31.
                if (ct == 2 && !begin && !end) {
                    ClassifyDispatch adjustments;
                    if (!CPPTAutomation::GetAdjustments(shape, &adjustments.p) || !adjustments.p) return info->kind = 31;
                    float a = std::fabs(CPPTAutomation::GetAdjustmentsItem(adjustments.p, 2));
                    return info->kind = (a >= 0.01f && a <= 100.0f) ? kClassifyMetafile : 31;
                }
                // Reached by type 3 connectors and by type 2 ones attached at an end. Version 10
                // goes on from here and ends as an ordinary metafile at the test for -2 below.
                if (version >= 11) {
                    info->pictureMode = kClassifyEnhanced;
                    return info->kind = kClassifyMetafile;
                }
            } else if (ast != kClassifyNotSet && version >= 11) {
                // An autoshape with changed brightness or contrast is imported as a picture, since
                // these are settings of a picture and not of a plain fill.
                ClassifyDispatch picture;
                if (CPPTAutomation::GetPictureFormat(shape, &picture.p) && picture.p &&
                    (std::fabs(CPPTAutomation::GetBrightness(picture.p)) > 0.01f ||
                     std::fabs(CPPTAutomation::GetContrast(picture.p)) > 0.01f))
                    return info->kind = kClassifyPicture;
            }
        }
        info->autoShapeType = (type == 1 || type == 14) ? ast : 1;
        if (info->autoShapeType == kClassifyNotSet) return info->kind = kClassifyMetafile;
        if (version >= 10) {
            // In background, master and picture export modes this reading stands, because the text
            // steps then skip theirs. Otherwise they read the shadow again as for kind 1.
            info->shadow = ImportShadowFormat(shape, document, info->kind);
            info->shadowRead = 1;
        }
        const LONG a = info->autoShapeType;
        if ((a >= 105 && a <= 108) || a == 137 || a == 138) return info->kind = kClassifyMetafile;
        textSteps = true;
    }

    if (textSteps) {
        info->textFound = 0;
        info->textTested = 1;
        if (!m_backgroundMode && !m_masterMode && !m_pictureExportMode) {
            info->shadow = ImportShadowFormat(shape, document, 1);
            info->shadowRead = 1;
            // A shadow of type -1 is accepted only when the shape has a fill object and that fill
            // is either invisible or solid on a rectangle. Other combinations are left to the
            // metafile.
            if (info->shadow.type == -1) {
                bool hasFill = false;
                LONG fillType = classifyVisibleFillType(shape, nullptr, &hasFill);
                if (!hasFill) return info->kind = kClassifyMetafile;
                if (fillType != kClassifyNotSet && !(fillType == 1 && info->autoShapeType == 1))
                    return info->kind = kClassifyMetafile;
            }
            if (classifyThreeDVisible(shape)) return info->kind = kClassifyMetafile;
        }
        ClassifyDispatch frame;
        if (CPPTAutomation::GetHasTextFrame(shape) && CPPTAutomation::GetTextFrame(shape, &frame.p) && frame.p &&
            CPPTAutomation::GetHasText(frame.p)) {
            info->textFound = 1;
            info->textFillTested = 1;
            bool hasFill = false;
            info->fillType = classifyVisibleFillType(shape, &info->fill, &hasFill);
            // The text range and the word wrap are kept only for a solid or invisible fill; with
            // another fill textRange stays null.
            if (info->fillType == 1 || info->fillType == kClassifyNotSet) {
                CPPTAutomation::GetTextRange(frame.p, &info->textRange);
                info->wordWrap = CPPTAutomation::GetWordWrap(frame.p);
            }
            // The page title is taken during classification, and only from a title placeholder
            // that holds text.
            if (type == 14 && classifyTitlePlaceholderType(info->placeholderType)) ReadPageTitle(shape, document);
            info->textFrame = frame.take();
        }
    }
    // Text boxes, comments and placeholders end here as autoshapes too; info->shapeType still has
    // the type the program gave.
    return info->kind = 1;
}

// Needs an info that ClassifyShape has filled. The record comes from PDAlloc and belongs to the
// caller; null means the allocation failed. It points to info without copying it, so info has to
// outlive the record.
ImportedShape* CPPTImporter::ReadShapeRecord(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info) {
    auto* record = static_cast<ImportedShape*>(PDAlloc(sizeof(ImportedShape)));
    if (!record) return nullptr;
    std::memset(record, 0, sizeof *record);
    const int version = InstalledVersion();
    record->hidden = CPPTAutomation::GetVisible(shape) ? 0 : 1;
    record->recordSize = sizeof(ImportedShape);
    record->version = version;
    record->importKind = info->kind;
    record->shapeType = info->shapeType;
    record->autoShapeType = info->autoShapeType;
    record->info = info;
    const bool metafile = info->kind == kClassifyMetafile;
    if (!metafile) {
        // Flips of a picture are read before version 9, in version 9 only when it is turned, and
        // not from version 10 on. Other kinds that are not metafiles have them read in every
        // version.
        bool flips = version < 9 || info->kind != kClassifyPicture ||
                     (version == 9 && TruncToInt(CPPTAutomation::GetRotation(shape)) != 0);
        if (flips) {
            record->horizontalFlip = CPPTAutomation::GetHorizontalFlip(shape);
            record->verticalFlip = CPPTAutomation::GetVerticalFlip(shape);
        }
    }
    // A background covers the whole slide, so left and top stay at the 0 of the cleared record.
    if (m_backgroundMode) {
        record->width = m_slideWidth;
        record->height = m_slideHeight;
    } else {
        record->left = CPPTAutomation::GetLeft(shape);
        record->top = CPPTAutomation::GetTop(shape);
        record->width = CPPTAutomation::GetWidth(shape);
        record->height = CPPTAutomation::GetHeight(shape);
    }
    // Zero would not mean "none" for these two, so -2 is set ahead of the early return for
    // metafiles.
    record->shadow.type = kClassifyNotSet;
    record->threeD.presetFormat = kClassifyNotSet;
    if (metafile) return record;
    record->rotation = CPPTAutomation::GetRotation(shape);
    // The fill comes first because its reader may change record->importKind, and the line, shadow
    // and 3-D readers are given the kind as it stands afterwards.
    record->fill = ImportFillFormat(shape, document, record, info);
    record->line = ImportLineFormat(shape, document, record->importKind);
    record->shadow = info->shadowRead ? info->shadow : ImportShadowFormat(shape, document, record->importKind);
    record->threeD = ImportThreeDFormat(shape, document, record->importKind, record->autoShapeType);
    // Text goes with the picture only when the fill reader turned the shape into one.
    if (record->importKind == info->kind ||
        (record->importKind != kClassifyMetafile && record->importKind != kClassifyPicture)) {
        if (info->textTested) {
            record->hasText = info->textFound ? 1 : 0;
        } else {
            ClassifyDispatch frame;
            // Kinds that left the classification before its text steps, such as paths and
            // pictures, are tested here, and the answer is kept in info so that it is not asked
            // for again.
            info->textTested = 1;
            info->textFound = CPPTAutomation::GetHasTextFrame(shape) && CPPTAutomation::GetTextFrame(shape, &frame.p) &&
                                      frame.p && CPPTAutomation::GetHasText(frame.p)
                                  ? 1
                                  : 0;
            record->hasText = info->textFound;
        }
        if (record->hasText) {
            BSTR name = CPPTAutomation::GetName(shape);
            // The name is set before the text is read, so that ImportTextFrame works under the
            // name of this shape and not of the one before.
            SetCurrentShapeName(name);
            if (name) SysFreeString(name);
            record->text = ImportTextFrame(shape, document, record, info);
        }
    }
    return record;
}

// Gives how many adjustments to read for an autoshape type, 0 for a type in no span. Type 111
// gives 6, type 1 gives 0. The spans are grouped by count and do not overlap, so their order has
// no effect; a new one must not overlap either.
int CPPTImporter::AdjustmentCount(LONG type) {
    struct Span {
        LONG from, to;
        int count;
    };
    static const Span spans[] = {
        {2, 3, 1},     {5, 7, 1},     {10, 11, 1},   {13, 19, 1},   {23, 24, 1},   {26, 30, 1},   {51, 52, 1},
        {91, 91, 1},   {93, 96, 1},   {101, 102, 1}, {125, 137, 1}, {20, 20, 2},   {25, 25, 2},   {31, 38, 2},
        {41, 41, 2},   {49, 50, 2},   {97, 98, 2},   {103, 108, 2}, {39, 40, 3},   {43, 48, 3},   {60, 60, 3},
        {99, 100, 3},  {53, 59, 4},   {109, 110, 4}, {113, 114, 4}, {117, 118, 4}, {121, 122, 4}, {111, 111, 6},
        {115, 115, 6}, {119, 119, 6}, {123, 123, 6}, {112, 112, 8}, {116, 116, 8}, {120, 120, 8}, {124, 124, 8},
    };
    for (const Span& s : spans)
        if (type >= s.from && type <= s.to) return s.count;
    return 0;
}

// Without a record the shape is taken as a rectangle, type 1. The result belongs to the caller,
// and null means that its allocation failed.
ImportedGeometry* CPPTImporter::ImportAutoShapeGeometry(IDispatch* shape, ImportedShape* record) {
    auto* g = static_cast<ImportedGeometry*>(PDAlloc(sizeof(ImportedGeometry)));
    if (!g) return nullptr;
    *g = ImportedGeometry{};
    g->valid = 1;
    g->autoShapeType = record ? record->autoShapeType : 1;
    int count = 0;
    if (g->autoShapeType == kClassifyNotSet) {
        ClassifyDispatch cf;
        LONG type = 0;
        if (CPPTAutomation::GetConnectorFormat(shape, &cf.p) && cf.p) type = CPPTAutomation::GetConnectorType(cf.p);
        // Puts the connector type into bits 8 to 15 of -2: type 2 turns 0xFFFFFFFE into
        // 0xFFFF02FE. The result no longer equals -2, so a reader has to mask those bits to
        // recognise a connector.
        g->autoShapeType = static_cast<LONG>((static_cast<DWORD>(kClassifyNotSet) & ~0xFF00u) |
                                             ((static_cast<DWORD>(type) & 0xFFu) << 8));
        count = (type == 2 || type == 3) ? 1 : 0;
    } else {
        count = AdjustmentCount(g->autoShapeType);
    }
    ClassifyDispatch adjustments;
    if (count > 0 && CPPTAutomation::GetAdjustments(shape, &adjustments.p) && adjustments.p) {
        g->adjustments = static_cast<float*>(PDAlloc(static_cast<unsigned>(count * sizeof(float))));
        if (g->adjustments) {
            // The count is set only once the array exists, so a failure leaves 0 adjustments and a
            // null pointer together. The program numbers the items from 1.
            g->adjustmentCount = count;
            for (int i = 0; i < count; ++i) g->adjustments[i] = CPPTAutomation::GetAdjustmentsItem(adjustments.p, i + 1);
        }
    }
    return g;
}

// Returns null for a shape that is no connector or whose format cannot be read. It may also change
// the record's line, so it has to run after ReadShapeRecord has filled that in.
ImportedConnector* CPPTImporter::ImportConnector(IDispatch* shape, ImportedShape* record) {
    ClassifyDispatch cf;
    if (!CPPTAutomation::GetConnector(shape) || !CPPTAutomation::GetConnectorFormat(shape, &cf.p) || !cf.p)
        return nullptr;
    auto* c = static_cast<ImportedConnector*>(PDAlloc(sizeof(ImportedConnector)));
    if (!c) return nullptr;
    c->connector = 1;
    c->connectorType = CPPTAutomation::GetConnectorType(cf.p);
    // One half stands when the adjustments cannot be read.
    c->firstAdjustment = 0.5f;
    ClassifyDispatch adjustments;
    if (CPPTAutomation::GetAdjustments(shape, &adjustments.p) && adjustments.p)
        c->firstAdjustment = CPPTAutomation::GetAdjustmentsItem(adjustments.p, 1);
    // Connectors get a line of at least 1.5 points: a weight of 0.75 is raised to 1.5, and one of
    // 2 stays.
    if (record && record->line.weight < 1.5f) record->line.weight = 1.5f;
    return c;
}

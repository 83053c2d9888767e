// Shape import: one top-level shape or group into the importer's entry with the content each
// sub-shape's kind asks for, the page's title, and the notes page.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../graphics/plane_transform.h"
#include "../model/memory.h"

#include "../document/document.h"
#include "../document/page.h"
#include "../share/node_kvf.h"
#include "pres_importer.h"
#include "pres_wmf_placement.h"
#include "unit_convert.h"

namespace {

constexpr LONG kShapePlaceholder = 14;
constexpr LONG kShapeComment = 4;
constexpr LONG kShapeGroup = 6;
constexpr LONG kShapeOle = 7;
constexpr LONG kShapePictureType = 13;
// The two Kind constants are compared with importKind, which picks the reader in
// ImportShapeContent. The constants above are compared with the shape's own type, so the two 13s
// answer different questions.
constexpr LONG kShapeKindMetafile = 32;
constexpr LONG kShapeKindPicture = 13;
// Compared with and stored in ShapeImportInfo::pictureMode; it is neither a shape type nor an
// import kind.
constexpr LONG kShapeEnhanced = 16;
// Freeforms with more nodes than this are program data, not drawings.
constexpr LONG kShapeMaxNodes = 65536;
// Clipboard picture extents are in 0.01 mm.
constexpr float kShapeExtentToPoints = 0.72f * 0.03937f;
// Radians in one degree, so a rotation of 90 becomes about 1.5708.
constexpr double kShapeDegree = 0.0174533;
constexpr LONG kShapeTitlePlaceholders[] = {1, 3, 5};

// Owns one COM reference and releases it at the end of the scope, which covers the early returns
// and continues below. Fill p once per object, because writing a second pointer into it would lose
// the first reference.
struct ShapeDispatch {
    IDispatch* p = nullptr;
    ~ShapeDispatch() {
        if (p) p->Release();
    }
};

// The shape type is checked first, so that the placeholder format is requested just for shapes
// that are placeholders.
bool shapeIsTitlePlaceholder(IDispatch* shape) {
    if (CPPTAutomation::GetType(shape) != kShapePlaceholder) return false;
    ShapeDispatch format;
    if (!CPPTAutomation::GetPlaceholderFormat(shape, &format.p) || !format.p) return false;
    LONG type = CPPTAutomation::GetPlaceholderType(format.p);
    for (LONG t : kShapeTitlePlaceholders)
        if (type == t) return true;
    return false;
}

// These are the freeform, line, connector and metafile kinds of ImportShapeContent, whose box can
// be flat, as with a horizontal line of height 0.
bool shapeRaisesSmallBox(LONG kind) { return kind == 5 || kind == 9 || kind == 31 || kind == 32; }

// Lifts 0 and 0.4 to 1 but leaves 1, 7.5 and negative sizes as they are.
void shapeRaise(float* v) {
    if (*v >= 0 && *v < 1) *v = 1;
}

// The mapping mode must be set and the width positive. The height need only differ from zero, so a
// negative one passes too.
bool shapeHasExtent(const ImportedMetafile* m) {
    return m && m->mappingMode != 0 && m->xExtent > 0 && m->yExtent != 0;
}

LONG shapeRoundHalfAway(float v) { return static_cast<LONG>(v < 0 ? v - 0.5f : v + 0.5f); }

// The node points of a freeform or line, turned about the box centre when the shape is rotated.
bool shapeReadNodes(const ImportedShape* record, LONG count, std::vector<POINT>* points, std::vector<LONG>* segments) {
    ShapeImportInfo* info = record->info;
    // Both lists get their full length up front. A node that can't be read stays at (0, 0) with
    // segment type 0, and the points after it keep their index.
    points->assign(static_cast<size_t>(count), POINT{0, 0});
    segments->assign(static_cast<size_t>(count), 0);
    // The program's collections count from 1 and the lists from 0, hence i + 1 in the call and i
    // in the stores.
    for (LONG i = 0; i < count; ++i) {
        ShapeDispatch node;
        if (!CPPTAutomation::CallNodesItem(static_cast<int>(i + 1), info->nodes, &node.p) || !node.p) continue;
        (*segments)[static_cast<size_t>(i)] = CPPTAutomation::GetSegmentType(node.p);
        PDNodePoint p{};
        if (CPPTAutomation::GetNodePoints(&p, node.p)) (*points)[static_cast<size_t>(i)] = POINT{p.x, p.y};
    }
    // The rotation is cut to whole degrees for this test, so 0.9 counts as not rotated, while a
    // shape that does turn uses the exact fraction below.
    if (static_cast<LONG>(record->rotation) == 0) return true;
    // The centre is rounded to whole units because POINT holds integers: left 10 and width 25 give
    // 22.5, stored as 23.
    const POINT centre{shapeRoundHalfAway(record->left + record->width / 2),
                       shapeRoundHalfAway(record->top + record->height / 2)};
    POINT* turned = RotatePolygon(points->data(), static_cast<int>(count), &centre, -record->rotation * kShapeDegree);
    if (!turned) return false;
    // RotatePolygon hands back a separate array. It is copied over the points and then released
    // with std::free, not with PDFree as the importer's own blocks are.
    std::memcpy(points->data(), turned, static_cast<size_t>(count) * sizeof(POINT));
    std::free(turned);
    return true;
}

}  // namespace

// Takes the title from a title placeholder that has text. The first non-empty title wins: once the
// page holds one, later shapes return before their text is fetched.
void CPPTImporter::ReadPageTitle(IDispatch* shape, CPDDocument* document) {
    CPDPage* page = document ? document->GetWorkingPage() : nullptr;
    if (!page || !CPPTAutomation::GetHasTextFrame(shape)) return;
    const WCHAR* held = page->GetTitle();
    if (held && held[0]) return;
    ShapeDispatch frame;
    if (!CPPTAutomation::GetTextFrame(shape, &frame.p) || !frame.p || !CPPTAutomation::GetHasText(frame.p)) return;
    if (!shapeIsTitlePlaceholder(shape)) return;
    ShapeDispatch range;
    if (!CPPTAutomation::GetTextRange(frame.p, &range.p) || !range.p) return;
    BSTR text = CPPTAutomation::GetText(range.p);
    if (!text) return;
    // The length comes from the system string itself, and the copy is made before that string is
    // freed, so SetTitle works on memory this function owns.
    std::u16string title(text, SysStringLen(text));
    SysFreeString(text);
    page->SetTitle(title.c_str());
}

// Frees what the entry owns and returns it to the empty state. The two counters must go back to
// zero with it, because ImportShape and ImportGroupAsPicture take m_subShapeCount == 0 to mean
// that no group is being read.
void CPPTImporter::ClearShapeEntry() {
    // Slots from m_nextItem onwards were reserved but not filled, so they own nothing.
    for (LONG i = 0; i < m_nextItem; ++i) {
        ImportedShape* record = m_entry.shapes ? m_entry.shapes[i] : nullptr;
        // A picture the converter made a resource of is remembered for equal ones to come.
        if (record && record->fill.image.data && record->fill.image.made) {
            // This must come before the record is freed, since the fill kind, the key and the
            // image are all read from it. Preset textures are remembered by their number, pictures
            // by the image itself.
            const LONG kind = record->fill.kind;
            if (kind == kImportedFillTexture || kind == kImportedFillTexture10)
                TextureCacheSetValue(record->fill.presetTexture, record->fill.image.key);
            else if (kind == kImportedFillPicture || kind == kImportedFillPicture10)
                PictureCacheAdd(record->fill.image);
        }
        // The content goes before its record, because importKind in the record tells
        // FreeShapeContent how the block is laid out.
        FreeShapeContent(record ? record->importKind : 0, m_entry.contents ? m_entry.contents[i] : nullptr);
        if (record && record->info) {
            PDFree(record->info);
            record->info = nullptr;
        }
        FreeShapeRecord(record);
    }
    PDFree(m_entry.shapes);
    PDFree(m_entry.contents);
    PDFree(m_entry.reserved);
    for (ImportedAction& action : m_entry.actions) FreeAction(&action);
    FreeQsTags(&m_entry.qsTags);
    // Assigning a fresh entry also clears the pointers just freed, so a second call finds nothing
    // left to release.
    m_entry = ImportedShapeEntry{};
    m_subShapeCount = 0;
    m_nextItem = 0;
}

// Adds room for count more items while keeping those already stored: with 3 reserved, a call with
// 2 makes 5. The old arrays are replaced after both new ones exist, so a failed allocation leaves
// the entry as it was.
bool CPPTImporter::AllocateEntryItems(LONG count) {
    if (count <= 0) return false;
    const LONG total = m_subShapeCount + count;
    auto* shapes = static_cast<ImportedShape**>(PDAlloc(static_cast<unsigned>(total * sizeof(ImportedShape*))));
    auto* contents = static_cast<void**>(PDAlloc(static_cast<unsigned>(total * sizeof(void*))));
    if (!shapes || !contents) {
        PDFree(shapes);
        PDFree(contents);
        return false;
    }
    // Zeroed slots let an item that was reserved but not filled read as null.
    std::memset(shapes, 0, static_cast<size_t>(total) * sizeof(ImportedShape*));
    std::memset(contents, 0, static_cast<size_t>(total) * sizeof(void*));
    if (m_nextItem > 0) {
        std::memcpy(shapes, m_entry.shapes, static_cast<size_t>(m_nextItem) * sizeof(ImportedShape*));
        std::memcpy(contents, m_entry.contents, static_cast<size_t>(m_nextItem) * sizeof(void*));
    }
    PDFree(m_entry.shapes);
    PDFree(m_entry.contents);
    m_entry.shapes = shapes;
    m_entry.contents = contents;
    m_subShapeCount = total;
    return true;
}

// Takes ownership of both pointers, whether they are stored or freed. A null record still uses up
// a slot, which keeps shapes and contents in step by index.
void CPPTImporter::AppendSubShape(ImportedShape* record, void* content) {
    if (m_nextItem >= m_subShapeCount) {
        // No room: what was read is not kept.
        FreeShapeContent(record ? record->importKind : 0, content);
        FreeShapeRecord(record);
        return;
    }
    m_entry.shapes[m_nextItem] = record;
    m_entry.contents[m_nextItem] = content;
    ++m_nextItem;
}

// A placeholder keeps a copy of its classification, without the program's objects, which the
// local info releases; any other record lets go of the local info.
void CPPTImporter::KeepPlaceholderInfo(ImportedShape* record, const ShapeImportInfo* info) {
    if (!record) return;
    // The caller's info is a local variable that ends with the import, so the record must not go
    // on pointing to it. If the copy below can't be allocated, the record is left without info.
    record->info = nullptr;
    if (info->shapeType != kShapePlaceholder) return;
    auto* copy = static_cast<ShapeImportInfo*>(PDAlloc(sizeof(ShapeImportInfo)));
    if (!copy) return;
    *copy = *info;
    // The copy carries over the plain values alone. ReleaseShapeInfo lets go of these objects
    // through the caller's info, so a pointer kept here would outlive its reference.
    copy->fill = copy->nodes = copy->textFrame = copy->textRange = nullptr;
    record->info = copy;
}

void CPPTImporter::SetEntryPlace(IDispatch* shape, const ImportedBuildEffect* effect) {
    // The counter shifts the shape's own position: position 3 with a counter of 10 gives 13. In
    // background mode the counter alone decides.
    m_entry.zOrder = m_backgroundMode ? m_shapeCounter : CPPTAutomation::GetZOrderPosition(shape) + m_shapeCounter;
    if (m_pictureExportMode || !effect) return;
    // Without an entry effect nothing of it counts; not animated, only that is kept.
    if (effect->entryEffect == 0 || effect->entryEffect == -2) {
        m_entry.buildEffect = ImportedBuildEffect{};
    } else if (!effect->animate) {
        m_entry.buildEffect = ImportedBuildEffect{};
    } else {
        m_entry.buildEffect = *effect;
        m_entry.buildEffect.reserved = 0;
    }
}

void CPPTImporter::ImportSingleShape(IDispatch* shape, CPDDocument* document, ShapeImportInfo* info,
                                     const ImportedBuildEffect* effect, BYTE pictureFlag) {
    if (!AllocateEntryItems(1)) return;
    m_entry.kind = kImportedEntrySingle;
    ImportedShape* record = ReadShapeRecord(shape, document, info);
    void* content = record ? ImportShapeContent(shape, document, record, 0, pictureFlag) : nullptr;
    if (record && record->importKind == kShapeKindMetafile && content)
        FixMetafileBox(shape, document, record, info, static_cast<ImportedMetafile*>(content), false);
    KeepPlaceholderInfo(record, info);
    AppendSubShape(record, content);
    m_entry.itemCount = m_nextItem;
    // The slot reserved at the top guarantees that AppendSubShape stored the record rather than
    // freeing it, so it can still be read here.
    if (record) {
        m_entry.left = record->left;
        m_entry.top = record->top;
        m_entry.width = record->width;
        m_entry.height = record->height;
        m_entry.rotation = record->rotation;
        // Just the entry's copy of the box is raised here; the record keeps the size that was
        // read.
        if (shapeRaisesSmallBox(record->importKind)) {
            shapeRaise(&m_entry.width);
            shapeRaise(&m_entry.height);
        }
    }
    if (!m_pictureExportMode && info->readActions) ImportActionSettings(shape, m_entry.actions);
    SetEntryPlace(shape, effect);
}

// Reads a whole group as one metafile picture. With no slots reserved it is a top-level shape and
// takes the single-shape path; otherwise it fills the slot that ImportGroupItems reserved for it.
void CPPTImporter::ImportGroupAsPicture(IDispatch* group, CPDDocument* document, ShapeImportInfo* info,
                                        const ImportedBuildEffect* effect, BYTE pictureFlag) {
    if (InstalledVersion() >= 10) info->pictureMode = kShapeEnhanced;
    info->kind = kShapeKindMetafile;
    if (m_subShapeCount == 0) {
        ImportSingleShape(group, document, info, effect, pictureFlag);
        return;
    }
    // An item of a group being read: one picture among its items.
    ImportedShape* record = ReadShapeRecord(group, document, info);
    void* content = record ? ImportShapeContent(group, document, record, 0, 0) : nullptr;
    if (record && record->importKind == kShapeKindPicture) {
        ExportShapeAsEmf(group, document, record);
    } else if (record && record->importKind == kShapeKindMetafile && info->pictureMode != kShapeEnhanced) {
        auto* m = static_cast<ImportedMetafile*>(content);
        if (shapeHasExtent(m)) {
            // Hundredths of a millimetre become points: an extent of 2540, which is one inch,
            // gives about 72.
            record->width = static_cast<float>(m->xExtent) * kShapeExtentToPoints;
            record->height = static_cast<float>(m->yExtent) * kShapeExtentToPoints;
            const int version = InstalledVersion();
            bool missingOrigin = false;
            if (version < 10) {
                ReadWmfPlacement(m, record, version, &missingOrigin);
                // When the metafile doesn't say where its origin lies, the box can't be placed
                // from it, so the shape is exported instead.
                if (missingOrigin) ExportShapeAsEmf(group, document, record);
            }
        }
    }
    KeepPlaceholderInfo(record, info);
    AppendSubShape(record, content);
}

// Reads a group by taking it apart, importing each item into its own slot and grouping the items
// again. A group of one isn't ungrouped; its item is read through the group's item list.
void CPPTImporter::ImportGroupItems(IDispatch* group, IDispatch* items, LONG count, CPDDocument* document,
                                    const ImportedBuildEffect* effect, LONG* shapeId, BYTE qsKind,
                                    BYTE pictureFlag) {
    const int version = InstalledVersion();
    m_entry.kind = kImportedEntryGroup;
    // The box, rotation and z-order are read while the group still exists, since ungrouping
    // replaces it with its separate items.
    m_entry.height = CPPTAutomation::GetHeight(group);
    m_entry.left = CPPTAutomation::GetLeft(group);
    m_entry.top = CPPTAutomation::GetTop(group);
    m_entry.width = CPPTAutomation::GetWidth(group);
    m_entry.rotation = CPPTAutomation::GetRotation(group);
    SetEntryPlace(group, effect);
    ShapeDispatch range;
    if (count > 1) CPPTAutomation::CallUngroup(group, &range.p);
    if (!AllocateEntryItems(count)) return;
    for (LONG i = 1; i <= count; ++i) {
        // Cancelling leaves the loop rather than the function, so the regrouping below still runs
        // and the items read so far are counted.
        if (m_cancel.load()) break;
        ShapeDispatch item;
        bool got = count > 1 ? range.p && CPPTAutomation::CallRangeItem(static_cast<int>(i), range.p, &item.p)
                             : CPPTAutomation::CallGroupItemsItem(1, items, &item.p);
        if (!got || !item.p) {
            // An item that can't be fetched gives its reserved slot back: of 4 items with one
            // missing, 3 slots stay counted.
            --m_subShapeCount;
            continue;
        }
        ShapeImportInfo info{};
        ClassifyShape(item.p, document, &info);
        // A group inside the group goes back through ImportShape as nested, which keeps the entry
        // from being cleared. If it is classified as a group there too, it ends as one picture in
        // the slot reserved for it.
        if (info.shapeType == kShapeGroup) {
            ReleaseShapeInfo(&info);
            ImportShape(item.p, nullptr, nullptr, document, true, qsKind, pictureFlag);
            continue;
        }
        ImportedShape* record = ReadShapeRecord(item.p, document, &info);
        void* content = nullptr;
        if (record) {
            char qsPath[MAX_PATH] = {};
            // The item is read from a picture file when the group is a pair, the version is 9 and
            // a file for this item number exists on disk. The number i then travels on as
            // qsNumber, which sends ImportShapeContent straight to ImportPicture.
            const bool qs = (qsKind == 1 || qsKind == 3) && version == 9 && info.shapeType == kShapePictureType &&
                            count == 2 && QsPictureFilePath(static_cast<int>(i), qsPath) &&
                            GetFileAttributesA(qsPath) != INVALID_FILE_ATTRIBUTES;
            content = qs ? ImportShapeContent(item.p, document, record, static_cast<int>(i), 0)
                         : ImportShapeContent(item.p, document, record, 0, pictureFlag);
            if (record->importKind == kShapeKindMetafile && content)
                FixMetafileBox(item.p, document, record, &info, static_cast<ImportedMetafile*>(content), true);
            if (shapeRaisesSmallBox(record->importKind)) {
                shapeRaise(&m_entry.width);
                shapeRaise(&m_entry.height);
            }
        }
        KeepPlaceholderInfo(record, &info);
        AppendSubShape(record, content);
        ReleaseShapeInfo(&info);
    }
    if (count > 1 && range.p) {
        ShapeDispatch regrouped;
        // The group gets a new Id; the caller's record follows it.
        if (CPPTAutomation::CallRegroup(range.p, &regrouped.p) && regrouped.p && shapeId) {
            const LONG newId = CPPTAutomation::GetId(regrouped.p);
            // The remapping needs the old Id, so it runs before the caller's value is overwritten.
            RemapShapeId(*shapeId, newId);
            *shapeId = newId;
        }
    }
    // Counts the slots really filled, which can be fewer than the group's count after a cancel or
    // a missing item.
    m_entry.itemCount = m_nextItem;
}

// Classifies the shape, then sends it to the single, item-by-item or picture path. The result
// points to the importer's own entry, so it holds good until the next top-level import or
// ClearShapeEntry; callers must not free it. Null means there was no shape, or a comment while
// comments are hidden.
ImportedShapeEntry* CPPTImporter::ImportShape(IDispatch* shape, const ImportedBuildEffect* effect, LONG* shapeId,
                                              CPDDocument* document, bool nested, BYTE qsKind, BYTE pictureFlag) {
    if (!shape) return nullptr;
    // A top-level shape starts from an empty entry.
    if (!nested) ClearShapeEntry();
    ShapeImportInfo info{};
    // Without an effect, -2 is passed as the entry effect, the same value SetEntryPlace treats as
    // no effect.
    const LONG kind =
        ClassifyShape(shape, document, &info, effect ? effect->animate : 0, effect ? effect->entryEffect : -2);
    if (info.shapeType == kShapeComment && !m_showComments) {
        ReleaseShapeInfo(&info);
        return nullptr;
    }
    // Kind -2 adds nothing to the entry, so a top-level call returns it empty, with an item count
    // of 0.
    if (kind == -2) {
        ReleaseShapeInfo(&info);
        return &m_entry;
    }
    if (kind != kShapeGroup) {
        ImportSingleShape(shape, document, &info, effect, pictureFlag);
    } else {
        ShapeDispatch items;
        LONG count = 0;
        if (CPPTAutomation::GetGroupItems(shape, &items.p) && items.p)
            count = CPPTAutomation::GetGroupItemsCount(items.p);
        // Reading item by item is kept to top-level groups, as ImportGroupItems sets the entry's
        // kind and box for the whole group. A nested group, or one whose items can't be counted,
        // becomes a picture.
        if (count > 0 && GroupReadItemByItem(InstalledVersion(), count) && m_subShapeCount == 0 && !nested)
            ImportGroupItems(shape, items.p, count, document, effect, shapeId, qsKind, pictureFlag);
        else
            ImportGroupAsPicture(shape, document, &info, effect, pictureFlag);
    }
    // Released last, because the import functions above read nodes and other objects through this
    // info.
    ReleaseShapeInfo(&info);
    return &m_entry;
}

// Returns a block that the caller owns and that FreeShapeContent must later release with the same
// importKind. A nonzero qsNumber overrides the kind and reads a picture.
void* CPPTImporter::ImportShapeContent(IDispatch* shape, CPDDocument* document, ImportedShape* record, int qsNumber,
                                       BYTE pictureFlag) {
    if (!record) return nullptr;
    if (qsNumber) return ImportPicture(shape, document, record, qsNumber, pictureFlag);
    switch (record->importKind) {
    case 1: return ImportAutoShapeGeometry(shape, record);
    case 5: return ImportFreeformPath(shape, record);
    case 9: return ImportLineGeometry(shape, record);
    case 13: return ImportPicture(shape, document, record, 0, pictureFlag);
    // A connector that can't be read as one falls back to a metafile while importKind stays 31.
    // FreeShapeContent tells the two apart by the first LONG of the block.
    case 31: {
        ImportedConnector* c = ImportConnector(shape, record);
        if (c) return c;
        return ImportMetafilePicture(shape, document, record);
    }
    case 32: return ImportMetafilePicture(shape, document, record);
    case 33:
    case 35: return ImportOwnObject(shape, document, record);
    default: return nullptr;
    }
}

void CPPTImporter::FreeShapeContent(LONG kind, void* content) {
    if (!content) return;
    // Except for kinds 33 and 35, a zero in the first LONG marks the metafile form, whatever kind
    // the record has. The geometry readers below write 1 there for this reason.
    if (kind != 33 && kind != 35 && *static_cast<const LONG*>(content) == 0) {
        FreeMetafile(static_cast<ImportedMetafile*>(content));
        return;
    }
    switch (kind) {
    case 1: PDFree(static_cast<ImportedGeometry*>(content)->adjustments); break;
    case 5:
        PDFree(static_cast<ImportedPath*>(content)->points);
        PDFree(static_cast<ImportedPath*>(content)->segmentTypes);
        break;
    case 13: PDFree(static_cast<ImportedPicture*>(content)->image.data); break;
    // The node is a C++ object, so it is deleted through its real type to run the destructor; the
    // other inner buffers are plain PDFree blocks.
    case 33:
    case 35: delete static_cast<CPDNodeKVF*>(static_cast<ImportedOwnObject*>(content)->node); break;
    default: break;
    }
    // The outer block goes last, since the inner pointers are read from it. Kinds such as the line
    // have no inner buffers and need just this.
    PDFree(content);
}

// Turns the shape's nodes into a path block, or returns null with nothing left allocated. The
// points are already turned by the shape's rotation when they are stored.
ImportedPath* CPPTImporter::ImportFreeformPath(IDispatch* shape, ImportedShape* record) {
    if (!record || !record->info || !record->info->nodes) return nullptr;
    const LONG count = record->info->nodeCount;
    if (count <= 0 || count > kShapeMaxNodes) return nullptr;
    std::vector<POINT> points;
    std::vector<LONG> segments;
    if (!shapeReadNodes(record, count, &points, &segments)) return nullptr;
    // More connection sites than nodes: the path is closed back to its first point.
    if (CPPTAutomation::GetConnectionSiteCount(shape) > count) {
        // With 4 nodes and 5 connection sites the path gets 5 points, the last equal to the first
        // and with segment type 0.
        points.push_back(points[0]);
        segments.push_back(0);
    }
    const size_t n = points.size();
    auto* path = static_cast<ImportedPath*>(PDAlloc(sizeof(ImportedPath)));
    if (!path) return nullptr;
    *path = ImportedPath{};
    // Coordinates are stored as x, y pairs, so point i lies at 2i and 2i + 1, and 5 points take 10
    // values.
    path->points = static_cast<LONG*>(PDAlloc(static_cast<unsigned>(n * 2 * sizeof(LONG))));
    path->segmentTypes = static_cast<LONG*>(PDAlloc(static_cast<unsigned>(n * sizeof(LONG))));
    if (!path->points || !path->segmentTypes) {
        PDFree(path->points);
        PDFree(path->segmentTypes);
        PDFree(path);
        return nullptr;
    }
    for (size_t i = 0; i < n; ++i) {
        path->points[2 * i] = points[i].x;
        path->points[2 * i + 1] = points[i].y;
        path->segmentTypes[i] = segments[i];
    }
    path->valid = 1;
    // The closing point, if one was added, is part of this count.
    path->nodeCount = static_cast<LONG>(n);
    return path;
}

ImportedLineGeometry* CPPTImporter::ImportLineGeometry(IDispatch* shape, ImportedShape* record) {
    (void)shape;
    if (!record || !record->info || !record->info->nodes || record->info->nodeCount != 2) return nullptr;
    // The box is raised in the record itself, and before the nodes are read, so a rotated line
    // turns about the centre of the raised box.
    if (record->width < 1) record->width = 1;
    if (record->height < 1) record->height = 1;
    std::vector<POINT> points;
    std::vector<LONG> segments;
    if (!shapeReadNodes(record, 2, &points, &segments)) return nullptr;
    auto* line = static_cast<ImportedLineGeometry*>(PDAlloc(sizeof(ImportedLineGeometry)));
    if (!line) return nullptr;
    line->valid = 1;
    line->x1 = static_cast<float>(points[0].x);
    line->y1 = static_cast<float>(points[0].y);
    line->x2 = static_cast<float>(points[1].x);
    line->y2 = static_cast<float>(points[1].y);
    // A line thinner than 1, or with no weight, is given a weight of 1.
    if (record->line.weight < 1) record->line.weight = 1;
    return line;
}

// Corrects the record's box for content that came as a metafile: first the size from the extents,
// then, from version 10 on, one of three steps for the final box. Without usable extents the box
// stays as read.
void CPPTImporter::FixMetafileBox(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                  ShapeImportInfo* info, ImportedMetafile* content, bool groupItem) {
    const int version = InstalledVersion();
    if (content->valid != 0) return;  // not the metafile form
    const LONG type = record->shapeType;
    bool connector = false, threeD = false;
    LONG rotation = 0, connectorType = 0;
    if (version >= 10) {
        connector = CPPTAutomation::GetConnector(shape) != 0;
        threeD = HasVisibleThreeD(shape) != 0;
        rotation = TruncToInt(CPPTAutomation::GetRotation(shape));
        if (connector) {
            ShapeDispatch format;
            if (CPPTAutomation::GetConnectorFormat(shape, &format.p) && format.p)
                connectorType = CPPTAutomation::GetConnectorType(format.p);
        }
    }
    if (shapeHasExtent(content)) {
        const LONG autoShape = type == 1 ? CPPTAutomation::GetAutoShapeType(shape) : 0;
        // Up to version 10 the extents replace the size for every type. Later versions do so for
        // types 9 and 2 and a few type 1 shapes: in version 11 a type 13 shape keeps its size,
        // while type 1 with auto shape 106 takes the extents.
        const bool fromExtent = version <= 10 || (type == 1 && ((autoShape >= 105 && autoShape <= 108) || autoShape == -2)) ||
                                type == 9 || type == 2;
        if (fromExtent) {
            record->width = static_cast<float>(content->xExtent) * kShapeExtentToPoints;
            record->height = static_cast<float>(content->yExtent) * kShapeExtentToPoints;
        }
        if (version >= 10) {
            // Export, keep the box, or let the metafile's own window place the shape.
            enum { kKeep, kExport, kPlace } step = kPlace;
            // Visible 3-D or a shadow type other than -2 decides for export before rotation and
            // type are looked at.
            if (threeD || info->shadow.type != -2) {
                step = kExport;
            } else if (rotation % 360 != 0) {
                // Rotated type 5 shapes and connectors are exported. The exception is a connector
                // outside a group with connector type 2 or 3, type 1 and auto shape -2, which is
                // placed, as are other rotated types. A rotation of 360 counts as none.
                if (groupItem && (type == 5 || connector)) {
                    step = kExport;
                } else if (type == 5 && !connector) {
                    step = kExport;
                } else if (type == 5 || connector) {
                    if ((connectorType != 2 && connectorType != 3) || type != 1 || autoShape != -2) step = kExport;
                }
            } else {
                // Unrotated shapes of these types keep their box, except type 19 inside a group,
                // which falls through to the tests below.
                static constexpr LONG kPlain[] = {5, 6, 7, 9, 13, 19};
                bool plain = false;
                for (LONG t : kPlain)
                    if (t == type && !(groupItem && t == 19)) plain = true;
                if (plain)
                    step = kKeep;
                else if (connector)
                    step = connectorType == 1 ? kKeep : kPlace;
                else if (type == 1 && (groupItem || !(version == 10 && CPPTAutomation::GetAutoShapeType(shape) == -2)))
                    step = kExport;
            }
            bool missingOrigin = false;
            if (step == kPlace) ReadWmfPlacement(content, record, version, &missingOrigin);
            // Whether the origin is missing is known only after ReadWmfPlacement has run, so a
            // failed placement can still turn into an export. The keep step does neither.
            const bool exportBox = step == kExport || missingOrigin;
            if (exportBox) ExportShapeAsEmf(shape, document, record);
        }
    }
    if (groupItem) return;
    // Only type 7 reads a crop scale from the picture; other top-level shapes get 1. Group items
    // returned above with their scale untouched.
    content->scale = type == kShapeOle ? ReadPictureCropScale(shape, info) : 1.0f;
}

// Runs the visible shapes of the slide's notes page one at a time through ImportShape and
// ConvertImportedShape, reusing the importer's single entry.
bool CPPTImporter::ImportNotesPage(CPDDocument* document, CPDPage* page) {
    if (!document || !page) return false;
    ShapeDispatch notes;
    ShapeDispatch shapes;
    if (!CPPTAutomation::GetNotesPage(m_automation.SlideRange(), &notes.p) || !notes.p ||
        !CPPTAutomation::GetShapes(notes.p, &shapes.p) || !shapes.p)
        return false;
    // Stays set while the shapes are read. The loop below leaves by break, not return, so the
    // reset after it is reached on a cancel too.
    m_notesMode = 1;
    const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    for (LONG i = 1; i <= count; ++i) {
        if (m_cancel.load()) break;
        ShapeDispatch shape;
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) || !shape.p) break;
        if (!CPPTAutomation::GetVisible(shape.p)) continue;
        // A group can report itself visible while its items are hidden, so its items are checked
        // as well.
        if (CPPTAutomation::GetType(shape.p) == kShapeGroup && !GroupHasVisibleItem(shape.p)) continue;
        ClearShapeEntry();
        // SetEntryPlace and ImportSingleShape read these modes; cleared, they give each notes
        // shape its own z-order position and allow its actions to be read.
        m_backgroundMode = 0;
        m_masterMode = 0;
        m_pictureExportMode = 0;
        if (ImportShape(shape.p, nullptr, nullptr, document, false, 0, 0))
            ConvertImportedShape(&m_entry, document, &m_firstFillDone, &m_firstFillKey, true, 5, 0);
        // Clearing after the conversion matters: by then the images carry the keys of the
        // resources made from them, and ClearShapeEntry passes these to the caches.
        ClearShapeEntry();
    }
    m_notesMode = 0;
    return false;
}

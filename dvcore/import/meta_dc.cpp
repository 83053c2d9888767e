/*
 * Keeps the drawing state needed to play a metafile and adds its clipping steps to a page as
 * objects. The state holds the mapping scale, the world transform and the handles of the selected
 * objects; the table owns the objects those handles name; the save stack holds copies of the
 * state. An object deleted while still selected can move to the table's retired list under a new
 * handle. Reselect then corrects the current state, and the save stack's Retire lets Restore
 * correct the saved ones, so the old index can be used again.
 */
#include "meta_dc.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

#include "../document/document.h"
#include "object_builders.h"
#include "page_object.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

// Millimetres per logical unit of the physical map modes 2 to 5.
constexpr double kModeMillimetres[] = {0.1, 0.01, 0.254, 0.0254};

constexpr XFORM kIdentity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Compares exactly, so a product that is off by rounding still counts as a transform.
bool IsIdentity(const XFORM& x) {
    return x.eM11 == 1.0f && x.eM12 == 0.0f && x.eM21 == 0.0f && x.eM22 == 1.0f && x.eDx == 0.0f && x.eDy == 0.0f;
}

constexpr BYTE kClipReplace = 0;
constexpr BYTE kClipExclude = 1;
constexpr BYTE kClipUnion = 2;
constexpr BYTE kClipIntersect = 3;
constexpr BYTE kClipXor = 4;
// Not a way of combining regions: the record's rectangle carries the displacement, with both
// corners at (dx, dy).
constexpr BYTE kClipOffset = 8;

// The key kPDNoKey makes a record without a region. If the target refuses the object, it is
// deleted here; otherwise it is left with the target.
bool AddClip(BYTE mode, DWORD regionKey, CPDDocument* doc, CPDTableShape* target) {
    if (!doc || !target) {
        return false;
    }
    auto* clip = new (std::nothrow) CPDClipObject();
    if (!clip) {
        return false;
    }
    clip->SetDocument(doc);
    clip->AttachDocument(doc);
    clip->SetRecord(mode, regionKey);
    if (target->AddObject(clip) == 0) {
        delete clip;
        return false;
    }
    return true;
}

bool AddRectClip(BYTE mode, int left, int top, int right, int bottom, CPDDocument* doc, CPDTableShape* target) {
    const DWORD key = AddRegionDataObject(left, top, right, bottom, doc);
    return key != kPDNoKey && AddClip(mode, key, doc, target);
}

}  // namespace

CPDMetaDCState::CPDMetaDCState() = default;

// Only stores the sizes. The scale follows at the next SetMapMode, so the device has to be set
// before a physical map mode is chosen.
void CPDMetaDCState::SetDevice(int width, int height, int widthMm, int heightMm) {
    m_deviceWidth = width;
    m_deviceHeight = height;
    m_deviceWidthMm = widthMm;
    m_deviceHeightMm = heightMm;
}

void CPDMetaDCState::SetMapMode(int mode) {
    m_mapMode = mode;
    UpdateScale();
}

void CPDMetaDCState::UpdateScale() {
    // A reference device of no millimetres gives no physical scale: keep the one in force.
    auto physical = [this](double unitsPerMm) {
        if (m_deviceWidthMm == 0 || m_deviceHeightMm == 0) {
            return;
        }
        // The factor passed in is millimetres per logical unit. A device 1024 pixels and 320 mm
        // wide with 0.1 mm units gives 1024 * 0.1 / 320 = 0.32 pixels per unit.
        m_scaleX = static_cast<float>(m_deviceWidth * unitsPerMm / m_deviceWidthMm);
        m_scaleY = static_cast<float>(m_deviceHeight * unitsPerMm / m_deviceHeightMm);
    };
    // A mode that matches none of these branches is stored but leaves the scale as it was.
    if (m_mapMode == MM_TEXT) {
        m_scaleX = 1.0f;
        m_scaleY = 1.0f;
    } else if (m_mapMode >= MM_LOMETRIC && m_mapMode <= MM_HIENGLISH) {
        physical(kModeMillimetres[m_mapMode - MM_LOMETRIC]);
    } else if (m_mapMode == MM_TWIPS) {
        // A twip is 1/1440 inch and an inch is 25.4 mm.
        physical(25.4 / 1440.0);
    } else if (m_mapMode == MM_ISOTROPIC || m_mapMode == MM_ANISOTROPIC) {
        UpdateExtentScale();
    }
}

void CPDMetaDCState::UpdateExtentScale() {
    // A zero window extent has no ratio: the scale stays as it was.
    if (m_windowExtX == 0.0f || m_windowExtY == 0.0f) {
        return;
    }
    const double rx = static_cast<double>(m_viewportExtX) / m_windowExtX;
    const double ry = static_cast<double>(m_viewportExtY) / m_windowExtY;
    if (m_mapMode == MM_ANISOTROPIC) {
        m_scaleX = static_cast<float>(rx);
        m_scaleY = static_cast<float>(ry);
        return;
    }
    // Isotropic mode uses the smaller ratio on both axes, so the whole window fits the viewport,
    // and each axis keeps its own sign. A window of 1000 by -500 in a viewport of 200 by 200 has
    // ratios 0.2 and -0.4, giving scales 0.2 and -0.2.
    const double m = std::min(std::fabs(rx), std::fabs(ry));
    m_scaleX = static_cast<float>(rx < 0 ? -m : m);
    m_scaleY = static_cast<float>(ry < 0 ? -m : m);
}

// Extents count only in the two modes with free scales; in any other mode the call is dropped and
// not remembered. The map mode must therefore be set first. SetViewportExt follows the same rule.
void CPDMetaDCState::SetWindowExt(float x, float y) {
    if (m_mapMode != MM_ISOTROPIC && m_mapMode != MM_ANISOTROPIC) {
        return;
    }
    m_windowExtX = x;
    m_windowExtY = y;
    UpdateExtentScale();
}

void CPDMetaDCState::SetViewportExt(float x, float y) {
    if (m_mapMode != MM_ISOTROPIC && m_mapMode != MM_ANISOTROPIC) {
        return;
    }
    m_viewportExtX = x;
    m_viewportExtY = y;
    UpdateExtentScale();
}

// Goes through SetWindowExt, so the map mode rule holds here too. The product is formed in double
// before the division: 300 scaled by 1/3 gives 100.
void CPDMetaDCState::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
    if (xDenom == 0 || yDenom == 0) {
        return;
    }
    SetWindowExt(static_cast<float>(static_cast<double>(m_windowExtX) * xNum / xDenom),
                 static_cast<float>(static_cast<double>(m_windowExtY) * yNum / yDenom));
}

void CPDMetaDCState::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
    if (xDenom == 0 || yDenom == 0) {
        return;
    }
    SetViewportExt(static_cast<float>(static_cast<double>(m_viewportExtX) * xNum / xDenom),
                   static_cast<float>(static_cast<double>(m_viewportExtY) * yNum / yDenom));
}

// Marks the transform active even if it is the identity, whereas the multiplying modes below
// switch it off in that case.
void CPDMetaDCState::SetWorldTransform(const XFORM& xform) {
    m_xform = xform;
    m_transformActive = 1;
}

void CPDMetaDCState::ModifyWorldTransform(const XFORM& xform, DWORD mode) {
    switch (mode) {
    // CombineTransforms applies its first argument first, so a left multiply puts the new
    // transform before the current one and a right multiply puts it after.
    case MWT_LEFTMULTIPLY:
        m_xform = CombineTransforms(xform, m_xform);
        m_transformActive = IsIdentity(m_xform) ? 0 : 1;
        break;
    case MWT_RIGHTMULTIPLY:
        m_xform = CombineTransforms(m_xform, xform);
        m_transformActive = IsIdentity(m_xform) ? 0 : 1;
        break;
    case 4:  // MWT_SET
        SetWorldTransform(xform);
        break;
    // MWT_IDENTITY and unknown modes both end here and reset the transform.
    default:
        m_xform = kIdentity;
        m_transformActive = 0;
        break;
    }
}

void CPDMetaDCState::Reselect(DWORD from, DWORD to) {
    for (DWORD* h : {&pen, &brush, &font, &palette}) {
        if (*h == from) {
            *h = to;
        }
    }
}

// Gives the transform that applies a and then b. With a scaling by 2 and b moving by 10, x = 3
// becomes 16; with the two swapped, eDx is 20 and x = 3 becomes 26.
XFORM CombineTransforms(const XFORM& a, const XFORM& b) {
    XFORM r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

CPDMetaObjectTable::CPDMetaObjectTable() {
    m_entries.emplace_back();  // index 0 stands for the metafile itself
}

// Puts an object at an index named by the caller, replacing what was there. Index 0 is refused.
// The table takes ownership, and on failure the entry is destroyed with the argument.
bool CPDMetaObjectTable::Create(int index, std::unique_ptr<CPDMetaObjectEntry> entry) {
    if (!entry || index <= 0 || index >= m_limit) {
        return false;
    }
    entry->index = index;
    const auto at = static_cast<size_t>(index);
    if (at < m_entries.size()) {
        m_entries[at] = std::move(entry);
        return true;
    }
    // Gaps hold no entry: they read as kind 0 until an object is created there.
    m_entries.resize(at);
    // After the resize the table's length equals the index, so the append lands exactly there:
    // with 3 entries and index 5, it grows to 5 and the new entry becomes number 5.
    m_entries.push_back(std::move(entry));
    return true;
}

// Answers the lowest empty slot, or the table's length if there is none, which Store accepts as an
// append. Slot 0 counts as empty, so a fresh table answers 0.
int CPDMetaObjectTable::FindFree() const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i]) {
            return static_cast<int>(i);
        }
    }
    return GetCount();
}

// Unlike Create, this accepts index 0 and grows the table by one at most, so it never leaves a
// gap.
bool CPDMetaObjectTable::Store(int index, std::unique_ptr<CPDMetaObjectEntry> entry) {
    if (!entry || index < 0 || index >= m_limit || index > GetCount()) {
        return false;
    }
    entry->index = index;
    if (index == GetCount()) {
        m_entries.push_back(std::move(entry));
    } else {
        m_entries[static_cast<size_t>(index)] = std::move(entry);
    }
    return true;
}

// Empties the slot without removing it, since erasing it would shift the later indexes that
// handles refer to.
void CPDMetaObjectTable::Free(int index) {
    if (index >= 0 && index < GetCount()) {
        m_entries[static_cast<size_t>(index)].reset();
    }
}

// Null means either an index outside the table or an empty slot. The table keeps ownership.
CPDMetaObjectEntry* CPDMetaObjectTable::GetEntry(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return m_entries[static_cast<size_t>(index)].get();
}

int CPDMetaObjectTable::GetKind(int index) const {
    const CPDMetaObjectEntry* e = GetEntry(index);
    return e ? e->kind : kPDMetaKindNone;
}

const std::vector<BYTE>* CPDMetaObjectTable::GetBrushRecord(int index) const {
    const CPDMetaObjectEntry* e = GetEntry(index);
    // Relies on the brush kinds being numbered without a break between these two constants.
    if (!e || e->kind < kPDBrushKindLog || e->kind > kPDBrushKindDibPacked) {
        return nullptr;
    }
    return &e->record;
}

// Moves the entry out, which leaves its slot free for reuse, and returns a handle made of the
// retired bit and its place in the list. Zero means nothing was moved, because there was no such
// object or the list is full. Retired entries are not removed here, so their places stay fixed.
DWORD CPDMetaObjectTable::Retire(int index) {
    if (index < 0 || index >= GetCount() || !m_entries[static_cast<size_t>(index)] ||
        m_retired.size() >= static_cast<size_t>(kPDMaxRetiredObjects)) {
        return 0;
    }
    m_retired.push_back(std::move(m_entries[static_cast<size_t>(index)]));
    return kPDRetiredHandleBit | static_cast<DWORD>(m_retired.size() - 1);
}

// Small numbers are table indexes. Larger ones must carry the retired bit and a place within the
// list; anything else gives null.
CPDMetaObjectEntry* CPDMetaObjectTable::Find(DWORD handle) const {
    if (handle <= static_cast<DWORD>(kPDMaxMetaObjectIndex)) {
        return GetEntry(static_cast<int>(handle));
    }
    if ((handle & ~kPDRetiredHandleBit) < m_retired.size() && (handle & kPDRetiredHandleBit)) {
        return m_retired[handle & ~kPDRetiredHandleBit].get();
    }
    return nullptr;
}

bool IsStockBrush(DWORD number) { return number <= NULL_BRUSH; }
bool IsStockPen(DWORD number) { return number >= WHITE_PEN && number <= NULL_PEN; }
bool IsStockFont(DWORD number) {
    // The range stops before number 15, which is the default palette, so the two later fonts are
    // tested by themselves.
    return (number >= OEM_FIXED_FONT && number <= DEVICE_DEFAULT_FONT) || number == SYSTEM_FIXED_FONT ||
           number == DEFAULT_GUI_FONT;
}

LOGBRUSH MakeStockBrushRecord(DWORD number) {
    static constexpr COLORREF kGreys[] = {0x00FFFFFF, 0x00C0C0C0, 0x00808080, 0x00404040, 0};
    if (number == NULL_BRUSH) {
        return LOGBRUSH{BS_NULL, 0, 0};
    }
    // The stock numbers 0 to 4 run from white to black and index the table directly. A number
    // above NULL_BRUSH gives solid white.
    return LOGBRUSH{BS_SOLID, number < NULL_BRUSH ? kGreys[number] : kGreys[0], 0};
}

LOGPEN MakeStockPenRecord(DWORD number) {
    if (number == WHITE_PEN) {
        return LOGPEN{PS_SOLID, {0, 0}, 0x00FFFFFF};
    }
    if (number == NULL_PEN) {
        return LOGPEN{PS_NULL, {0, 0}, 0};
    }
    return LOGPEN{PS_SOLID, {0, 0}, 0};
}

std::unique_ptr<PDMetaFontRecord> NewStockFontRecord(DWORD number) {
    auto record = std::unique_ptr<PDMetaFontRecord>(new (std::nothrow) PDMetaFontRecord());
    if (!record) {
        return nullptr;
    }
    HGDIOBJ stock = GetStockObject(static_cast<int>(number));
    if (!stock || GetObjectA(stock, sizeof(LOGFONTA), &record->font) == 0) {
        return nullptr;
    }
    return record;
}

// Serials only grow and are never reused, so comparing them tells whether a state was saved before
// or after a deletion.
void CPDMetaSaveStack::Save(const CPDMetaDCState& current) {
    m_states.push_back(current);
    m_serials.push_back(m_nextSerial++);
    Count(current, 1);
}

bool CPDMetaSaveStack::Restore(int n, CPDMetaDCState* current) {
    const int count = GetCount();
    // Negative n counts back from the newest state and positive n from the oldest: with 3 saved,
    // -1 gives place 2 and 1 gives place 0. The wider type keeps the sum from overflowing for
    // extreme n.
    const long long at = n < 0 ? static_cast<long long>(count) + n : static_cast<long long>(n) - 1;
    if (n == 0 || at < 0 || at >= count) {
        return false;
    }
    *current = m_states[static_cast<size_t>(at)];
    const uint64_t serial = m_serials[static_cast<size_t>(at)];
    // Must come before the handles are replaced below, because the state was counted under the
    // handles it was saved with.
    Count(*current, -1);
    m_states.erase(m_states.begin() + at);
    m_serials.erase(m_serials.begin() + at);
    // A selection deleted after the state was saved names the object the state saved.
    for (DWORD* h : {&current->pen, &current->brush, &current->font, &current->palette}) {
        const auto found = m_retirements.find(*h);
        if (found == m_retirements.end()) {
            continue;
        }
        const auto& list = found->second;
        auto before = [](uint64_t s, const std::pair<uint64_t, DWORD>& r) { return s < r.first; };
        // Finds the first retirement recorded after this state was saved. If the state has serial
        // 4 and the handle was retired at 5, the retired object is used. A state saved after that
        // has serial 5 and keeps the handle, which by then names whatever took the slot.
        const auto after = std::upper_bound(list.begin(), list.end(), serial, before);
        if (after != list.end()) {
            *h = after->second;
        }
    }
    return true;
}

bool CPDMetaSaveStack::Selects(DWORD handle) const {
    const auto found = m_selections.find(handle);
    return found != m_selections.end() && found->second > 0;
}

// Entries are appended with serials that never decrease, which keeps each list sorted for the
// search in Restore.
void CPDMetaSaveStack::Retire(DWORD handle, DWORD retired) {
    // States saved from now on select what the handle names then.
    m_retirements[handle].emplace_back(m_nextSerial, retired);
}

void CPDMetaSaveStack::Count(const CPDMetaDCState& state, int by) {
    for (DWORD h : {state.pen, state.brush, state.font, state.palette}) {
        // Stock objects are not tracked, so Selects answers false for them.
        if (h & kPDStockHandleBit) {
            continue;
        }
        // A state that holds the same handle in two fields counts it twice, and Restore takes both
        // away again.
        const int n = m_selections[h] += by;
        if (n <= 0) {
            m_selections.erase(h);
        }
    }
}

bool AddSaveRestoreClipObject(BYTE mode, CPDDocument* doc, CPDTableShape* target) {
    return AddClip(mode, kPDNoKey, doc, target);
}

bool AddExcludeClipObject(int left, int top, int right, int bottom, CPDDocument* doc, CPDTableShape* target) {
    return AddRectClip(kClipExclude, left, top, right, bottom, doc, target);
}

bool AddIntersectClipObject(int left, int top, int right, int bottom, CPDDocument* doc, CPDTableShape* target) {
    return AddRectClip(kClipIntersect, left, top, right, bottom, doc, target);
}

bool AddOffsetClipObject(int dx, int dy, CPDDocument* doc, CPDTableShape* target) {
    return AddRectClip(kClipOffset, dx, dy, dx, dy, doc, target);
}

bool AddSelectClipRgnObject(int regionMode, const RGNDATA* region, DWORD regionBytes, CPDDocument* doc,
                            CPDTableShape* target) {
    BYTE mode;
    switch (regionMode) {
    case RGN_AND: mode = kClipIntersect; break;
    case RGN_OR: mode = kClipUnion; break;
    case RGN_XOR: mode = kClipXor; break;
    case RGN_DIFF: mode = kClipExclude; break;
    case RGN_COPY: mode = kClipReplace; break;
    default: return false;
    }
    DWORD key = kPDNoKey;
    if (region) {
        // The size is tested first, so the header is not read from a block too short to hold one.
        // An empty region gets key 0 and still adds its clip, since combining with an empty region
        // changes the result.
        const bool empty = regionBytes < sizeof(RGNDATAHEADER) || region->rdh.nCount == 0 ||
                           region->rdh.nRgnSize == 0;
        key = empty ? 0 : AddFillRegionData(region, regionBytes, doc);
        // Here kPDNoKey means the region data could not be stored. A null region skips this test
        // and adds a clip with no region at all.
        if (key == kPDNoKey) {
            return false;
        }
    }
    return AddClip(mode, key, doc, target);
}

// The text body's build at run time: its paragraphs bound in key order, the steps of a text
// build, their bounds and placement, drawing in each build state and the after-effects.
#include <algorithm>

#include "composite_object.h"
#include "effect_formats.h"
#include "record_object.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "text_words.h"

namespace {

// Only levels 1 to 5 split the text into steps by paragraph level. For other values CountByLevel
// answers 1 and CollectStepItems lists every paragraph.
bool ByLevel(const BYTE info[4]) { return info[kPDBuildLevel] >= 1 && info[kPDBuildLevel] <= 5; }

// Only the all-zero rectangle counts as empty. It marks bounds that have not been worked out yet,
// which is why ResolveItems zeroes m_wholeBounds to have them measured again.
bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Shadow kinds that lie beside the shape rather than around it.
bool IsOffsetShadow(BYTE type) { return type == 1 || type == 2 || type == 5 || type == 6 || type == 14; }

// Words and letters are cut on first need; a paragraph loaded without them has none.
void EnsureUnits(CPDTextFrame* frame, bool letters) {
    if (letters ? frame->GetLetters().empty() : frame->GetWords().empty()) {
        frame->BuildTextUnits(letters ? kPDTextUnitLetter : kPDTextUnitWord, nullptr);
    }
}

}  // namespace

// ---- Binding ----

void CPDTextBody::BindItems(CPDShape* shape, IPDObjectPage* page) {
    // The first shape to bind the body keeps it, and later calls change nothing. Without a page
    // the owner isn't set either, so the call can be repeated once there is one.
    if (m_owner || !page) {
        return;
    }
    m_owner = shape;
    ResolveItems(page);
}

void CPDTextBody::SetOwnerShape(CPDShape* shape) {
    if (m_owner) {
        return;
    }
    // Unlike BindItems this needs no page: ResolveItems gets a null one and looks for the
    // document's page instead.
    m_owner = shape;
    ResolveItems(nullptr);
}

// Turns the stored keys into paragraphs in key order and drops whatever was worked out from the
// old set: counts, whole bounds and build list.
void CPDTextBody::ResolveItems(IPDObjectPage* page) {
    const WORD count = StoredCount();
    if (count == 0) {
        // Nothing named: paragraphs attached directly stay as they are.
        m_itemsBound = 1;
        return;
    }
    page = PDPageOrDocumentPage(page, m_document);
    // Returning before m_itemsBound is set leaves the body unbound, so a later call with a page
    // can still resolve the keys.
    if (!page) {
        return;
    }
    // The old paragraphs drop their link to this body before the list is emptied; afterwards there
    // would be no way to reach them from here.
    for (CPDTextFrame* frame : m_frames) {
        frame->ForgetBody();
    }
    m_frames.clear();
    for (WORD i = 0; i < count; ++i) {
        auto* frame = dynamic_cast<CPDTextFrame*>(PDFindObjectByKey(m_keys[i], page, m_document));
        // A key named twice binds its paragraph once.
        if (!frame || std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end()) {
            continue;
        }
        // A paragraph belongs to one body at a time, so one held by another body is taken out of
        // that body's list before it is attached here.
        if (frame->GetOwnerBody() && frame->GetOwnerBody() != this) {
            frame->GetOwnerBody()->UnbindFrame(frame);
        }
        frame->ForgetBody();
        frame->AttachToBody(this, page);
    }
    // Keys that name nothing on the page stay unbound: binding again would only lose the
    // layout the paragraphs have since been given.
    m_itemsBound = 1;
    // Zero stands for not counted yet, so the next GetWordCount or GetLetterCount adds the
    // paragraphs up again.
    m_wordCount = 0;
    m_letterCount = 0;
    m_wholeBounds = {};
    ClearBuild();
}

// ---- Counting and step walks ----

CPDCompositeObject* CPDTextBody::Composite() const { return m_owner ? m_owner->GetParentComposite() : nullptr; }

// When this holds, the shape takes build step 1 and every text step moves up by one. Methods that
// turn the composite's step into a text step subtract that one again.
bool CPDTextBody::OwnStepFirst(const BYTE info[4]) const {
    return info[kPDBuildBackground] != 0 && m_owner && m_owner->HasVisibleFillOrLine();
}

bool CPDTextBody::IsStepStart(size_t index, BYTE level, bool) const {
    // The first paragraph always opens a step, in either direction, so that every paragraph
    // belongs to one of the counted steps.
    return index == 0 || m_frames[index]->GetFrameInfo()->level <= level;
}

// Finds the paragraph that opens a step, counted from 1. With levels 1, 2, 1, 2 and build level 1
// the heads are 0 and 2: forwards step 1 gives 0, in reverse it gives 2. A step past the last head
// gives -1.
int CPDTextBody::StepHead(int step, const BYTE info[4]) const {
    const BYTE level = info[kPDBuildLevel];
    const bool reverse = info[kPDBuildReverse] != 0;
    const int n = static_cast<int>(m_frames.size());
    int count = 0;
    for (int k = 0; k < n; ++k) {
        const int i = reverse ? n - 1 - k : k;
        if (IsStepStart(static_cast<size_t>(i), level, !reverse) && ++count == step) {
            return i;
        }
    }
    return -1;
}

// A step runs from its head over the deeper paragraphs that follow. This goes forwards in both
// directions of the build, so in levels 1, 2, 1, 2 the step with head 2 ends at 3 even when built
// in reverse.
int CPDTextBody::StepEnd(int head, BYTE level) const {
    int last = head;
    while (last + 1 < static_cast<int>(m_frames.size()) && m_frames[static_cast<size_t>(last + 1)]->GetFrameInfo()->level > level) {
        ++last;
    }
    return last;
}

int CPDTextBody::GetWordCount() {
    EnsureItems(nullptr);
    // The sum is kept until ResolveItems resets it. A text with no words stays at 0 and is simply
    // counted again at each call.
    if (m_wordCount == 0) {
        for (CPDTextFrame* frame : m_frames) {
            m_wordCount += frame->GetWordCount();
        }
    }
    return m_wordCount;
}

int CPDTextBody::GetLetterCount() {
    EnsureItems(nullptr);
    if (m_letterCount == 0) {
        for (CPDTextFrame* frame : m_frames) {
            m_letterCount += frame->GetLetterCount(nullptr);
        }
    }
    return m_letterCount;
}

namespace {

// With the reverse flag the index counts from the last paragraph.
CPDTextFrame* ItemAt(const std::vector<CPDTextFrame*>& frames, int index, bool reverse) {
    // Of 5 paragraphs, index 1 is paragraph 1 forwards and paragraph 3 in reverse. The range is
    // tested first, so both readings stay inside the list.
    const int n = static_cast<int>(frames.size());
    if (index < 0 || index >= n) {
        return nullptr;
    }
    return frames[static_cast<size_t>(reverse ? n - 1 - index : index)];
}

bool ReverseOf(CPDCompositeObject* composite) {
    // The array is zeroed so that it holds defined values, and without a composite the order is
    // forwards.
    BYTE info[4] = {};
    return composite && composite->GetBuildInfo(info)[kPDBuildReverse] != 0;
}

}  // namespace

// The index follows the build order: in a reversed build, item 0 is the last paragraph.
int CPDTextBody::GetItemWordCount(int index) {
    CPDTextFrame* frame = ItemAt(m_frames, index, ReverseOf(Composite()));
    return frame ? frame->GetWordCount() : 0;
}

int CPDTextBody::GetItemLetterCount(int index) {
    CPDTextFrame* frame = ItemAt(m_frames, index, ReverseOf(Composite()));
    return frame ? frame->GetLetterCount(nullptr) : 0;
}

// Counts the text's own steps, without the shape's step. A build that is not by level is one step
// even with no paragraphs, while a build by level of an empty text has none.
int CPDTextBody::CountByLevel(const BYTE info[4]) {
    EnsureItems(nullptr);
    if (!ByLevel(info)) {
        return 1;
    }
    if (m_frames.empty()) {
        return 0;
    }
    int count = 0;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        count += IsStepStart(i, info[kPDBuildLevel], true) ? 1 : 0;
    }
    return count == 0 ? 1 : count;
}

// Counts the sub-steps: the words or letters brought in one by one, or 1 for any other unit. For a
// build by level only the paragraphs of the composite's current step count, so the answer changes
// from step to step.
int CPDTextBody::CountBuildSteps(CPDShape*, int, const BYTE info[4]) {
    const BYTE unit = info[kPDBuildUnit];
    if (unit != kPDBuildUnitWords && unit != kPDBuildUnitLetters) {
        return 1;
    }
    if (info[kPDBuildLevel] == kPDBuildWholeText) {
        return unit == kPDBuildUnitWords ? GetWordCount() : GetLetterCount();
    }
    // The listed paragraphs' own counts: the list holds frame indexes, not reversed ones.
    int total = 0;
    for (DWORD index : GetBuildList()) {
        if (index < m_frames.size()) {
            CPDTextFrame* frame = m_frames[index];
            total += unit == kPDBuildUnitWords ? frame->GetWordCount() : frame->GetLetterCount(nullptr);
        }
    }
    return total;
}

// Fills the build list with the frame indexes of one text step, in rising order even for a
// reversed build. A step outside 1 to the number of paragraphs leaves the old list alone; a step
// without a head leaves it empty.
bool CPDTextBody::CollectStepItems(int step, const BYTE info[4]) {
    if (step <= 0 || static_cast<size_t>(step) > m_frames.size()) {
        return false;
    }
    m_buildList.clear();
    auto listAll = [this] {
        for (size_t i = 0; i < m_frames.size(); ++i) {
            m_buildList.push_back(static_cast<DWORD>(i));
        }
        return true;
    };
    if (!ByLevel(info)) {
        return listAll();
    }
    const int head = StepHead(step, info);
    if (head < 0) {
        return false;
    }
    const int end = StepEnd(head, info[kPDBuildLevel]);
    for (int i = head; i <= end; ++i) {
        m_buildList.push_back(static_cast<DWORD>(i));
    }
    return true;
}

// Works out the list for the composite's current step. The list is not updated when that step
// changes, so it has to be prepared anew or cleared after each change.
bool CPDTextBody::PrepareBuild() {
    if (m_buildListValid) {
        ClearBuild();
    }
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return false;
    }
    // The paragraphs must be bound before the list is filled, because ResolveItems clears it.
    EnsureItems(nullptr);
    BYTE info[4];
    composite->GetBuildInfo(info);
    int step = composite->GetBuildStep();
    // With the shape first, composite step 3 is text step 2, and composite step 1 becomes 0, which
    // lists nothing.
    if (OwnStepFirst(info)) {
        --step;
    }
    if (step <= 0) {
        // The shape's own step, or none yet: nothing of the text is listed.
        m_buildList.clear();
        // An empty list still counts as valid here, so GetBuildList doesn't work it out again at
        // each call.
        m_buildListValid = 1;
        return true;
    }
    m_buildListValid = CollectStepItems(step, info) ? 1 : 0;
    return m_buildListValid != 0;
}

void CPDTextBody::ClearBuild() {
    m_buildList.clear();
    m_buildListValid = 0;
}

// The reference leads to the member itself, and ClearBuild or a new PrepareBuild changes what it
// shows. Callers that need the list beyond that take a copy.
const std::vector<DWORD>& CPDTextBody::GetBuildList() {
    if (!m_buildListValid) {
        PrepareBuild();
    }
    return m_buildList;
}

// Without useBuildInfo the answer comes from a list already prepared, or is 0 if there is none.
// With it the answer is worked out from the composite's step, and the build list is neither read
// nor changed.
int CPDTextBody::GetFirstStepItem(bool useBuildInfo) {
    if (!useBuildInfo) {
        return m_buildListValid && !m_buildList.empty() ? static_cast<int>(m_buildList.front()) : 0;
    }
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return kPDNoStepItem;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    const int step = composite->GetBuildStep() - (OwnStepFirst(info) ? 1 : 0);
    if (step <= 0) {
        return kPDNoStepItem;
    }
    if (!ByLevel(info)) {
        return 0;
    }
    if (m_frames.empty()) {
        return kPDNoStepItem;
    }
    // A step beyond the last head gives -1 from StepHead, which is turned into the first
    // paragraph.
    return std::max(StepHead(step, info), 0);
}

// The counterpart of GetFirstStepItem. With levels 1, 2, 1, 2 and build level 1, text step 1 ends
// at paragraph 1 forwards. A build not by level, or a step beyond the last head, ends at the last
// paragraph.
int CPDTextBody::GetLastStepItem(bool useBuildInfo) {
    const int last = static_cast<int>(m_frames.size()) - 1;
    if (!useBuildInfo) {
        return m_buildListValid && !m_buildList.empty() ? static_cast<int>(m_buildList.back()) : last;
    }
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return kPDNoStepItem;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    const int step = composite->GetBuildStep() - (OwnStepFirst(info) ? 1 : 0);
    if (step <= 0 || m_frames.empty()) {
        return kPDNoStepItem;
    }
    const int head = ByLevel(info) ? StepHead(step, info) : -1;
    return head < 0 ? last : StepEnd(head, info[kPDBuildLevel]);
}

int CPDTextBody::GetCurrentWordIndex() {
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return kPDNoStepItem;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    // In a whole-text build the shape's own step is counted among the sub-steps, so one more comes
    // off: sub-step 3 is word 1 with the shape first and word 2 without. A result below 0 finds no
    // word in FrameOfUnit.
    const bool ownFirst = OwnStepFirst(info) && info[kPDBuildLevel] == kPDBuildWholeText;
    return composite->GetSubStep() - (ownFirst ? 2 : 1);
}

int CPDTextBody::GetStepWordIndex() {
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return kPDNoStepItem;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    if (info[kPDBuildLevel] == kPDBuildWholeText) {
        return GetCurrentWordIndex();
    }
    // While the shape itself is being built, no word of the text is current.
    if (OwnStepFirst(info) && composite->GetBuildStep() == 1) {
        return kPDNoStepItem;
    }
    return composite->GetSubStep() - 1;
}

// ---- Bounds ----

CPDTextFrame* CPDTextBody::FrameOfUnit(const std::vector<DWORD>* list, int index, bool letters, int* local) {
    if (index < 0) {
        return nullptr;
    }
    int sum = 0;
    auto visit = [&](CPDTextFrame* frame) -> bool {
        const int count = letters ? frame->GetLetterCount(nullptr) : frame->GetWordCount();
        if (sum + count > index) {
            *local = index - sum;
            return true;
        }
        sum += count;
        return false;
    };
    if (list) {
        for (DWORD i : *list) {
            if (i < m_frames.size() && visit(m_frames[i])) {
                return m_frames[i];
            }
        }
        return nullptr;
    }
    for (CPDTextFrame* frame : m_frames) {
        if (visit(frame)) {
            return frame;
        }
    }
    return nullptr;
}

// Turns text bounds into the area covered on the page. The shadow is added after the rotation, so
// its offset is not turned with the shape.
void CPDTextBody::RotateAndAddShadow(RECT* rect) {
    if (!rect || !m_owner) {
        return;
    }
    if (const SHORT rotation = m_owner->GetRotation(); rotation != 0) {
        const POINTS* c = m_owner->GetRotationCenter();
        PDRotateRectBounds(rect, rotation, POINT{c->x, c->y});
    }
    CPDShadowFormat* shadow = m_owner->HasShadow() ? m_owner->GetShadow() : nullptr;
    if (shadow && IsOffsetShadow(shadow->GetRecord()[kPDShadowType])) {
        // The record holds the offsets as 16 unsigned bits; the cast to SHORT brings back negative
        // ones, for a shadow to the left or above.
        const LONG ox = static_cast<SHORT>(PDGetU16(shadow->GetRecord(), kPDShadowOffsetX));
        const LONG oy = static_cast<SHORT>(PDGetU16(shadow->GetRecord(), kPDShadowOffsetY));
        PDJoinRect(rect, RECT{rect->left + ox, rect->top + oy, rect->right + ox, rect->bottom + oy});
    }
}

// Measures the text once and keeps the result until ResolveItems zeroes it. A null out is allowed
// and just has the bounds worked out, as DrawWholePlaced does.
void CPDTextBody::GetWholeBounds(RECT* out) {
    if (IsEmpty(m_wholeBounds) && !m_frames.empty()) {
        RECT joined{};
        m_frames.front()->GetTextBounds(&joined);
        bool complete = true;
        const size_t count = GetItemCount();
        for (size_t i = 1; i < count; ++i) {
            // Fewer paragraphs are bound than the body counts, so the bounds are partial. They are
            // handed out but not kept, and the next call measures again.
            if (i >= m_frames.size()) {
                complete = false;
                break;
            }
            RECT r{};
            m_frames[i]->GetTextBounds(&r);
            PDJoinRect(&joined, r);
        }
        // The anchor box is taken before rotation and shadow are added, because DrawWholePlaced
        // needs the plain text box to place the text.
        m_anchorBox = joined;
        RotateAndAddShadow(&joined);
        if (!complete) {
            if (out) {
                *out = joined;
            }
            return;
        }
        m_wholeBounds = joined;
    }
    if (out) {
        *out = m_wholeBounds;
    }
}

void CPDTextBody::GetWordBoundsAt(RECT* out, int index) {
    *out = {};
    int local = 0;
    if (CPDTextFrame* frame = FrameOfUnit(nullptr, index, false, &local)) {
        // The words must have been cut before their bounds can be asked for, as a loaded paragraph
        // may have none yet.
        EnsureUnits(frame, false);
        frame->GetWordBounds(out, local);
        RotateAndAddShadow(out);
    }
}

void CPDTextBody::GetLetterBoundsAt(RECT* out, int index) {
    *out = {};
    int local = 0;
    if (CPDTextFrame* frame = FrameOfUnit(nullptr, index, true, &local)) {
        EnsureUnits(frame, true);
        frame->GetLetterBounds(out, local);
        RotateAndAddShadow(out);
    }
}

// Joins the text bounds of the listed paragraphs, skipping indexes past the end. With none left,
// the result stays zero and gets neither rotation nor shadow.
void CPDTextBody::GetStepBounds(RECT* out, const std::vector<DWORD>& list) {
    *out = {};
    bool first = true;
    for (DWORD i : list) {
        if (i >= m_frames.size()) {
            continue;
        }
        RECT r{};
        m_frames[i]->GetTextBounds(&r);
        // The first rectangle is copied, not joined, so that the zeroed *out does not pull the
        // page origin into the result.
        if (first) {
            *out = r;
            first = false;
        } else {
            PDJoinRect(out, r);
        }
    }
    if (!first) {
        RotateAndAddShadow(out);
    }
}

// The index counts through the listed paragraphs only, so word 0 is the first word of the step,
// not of the text.
void CPDTextBody::GetStepWordBounds(RECT* out, const std::vector<DWORD>& list, int index) {
    *out = {};
    int local = 0;
    if (CPDTextFrame* frame = FrameOfUnit(&list, index, false, &local)) {
        EnsureUnits(frame, false);
        frame->GetWordBounds(out, local);
        RotateAndAddShadow(out);
    }
}

void CPDTextBody::GetStepLetterBounds(RECT* out, const std::vector<DWORD>& list, int index) {
    *out = {};
    int local = 0;
    if (CPDTextFrame* frame = FrameOfUnit(&list, index, true, &local)) {
        EnsureUnits(frame, true);
        frame->GetLetterBounds(out, local);
        RotateAndAddShadow(out);
    }
}

// Gives the area of whatever the current step moves: a word, a letter, the listed paragraphs or
// the whole text. Without a composite, or while the step lists no text, it is a zero rectangle.
void CPDTextBody::GetAnimatedBounds(RECT* out) {
    if (!out) {
        return;
    }
    *out = {};
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    const BYTE unit = info[kPDBuildUnit];
    if (info[kPDBuildLevel] == kPDBuildWholeText) {
        if (unit == kPDBuildUnitWords) {
            GetWordBoundsAt(out, GetCurrentWordIndex());
        } else if (unit == kPDBuildUnitLetters) {
            GetLetterBoundsAt(out, GetCurrentLetterIndex());
        } else {
            GetWholeBounds(out);
        }
        return;
    }
    // A list prepared only for this call is dropped at the end, so that it can't go stale when the
    // build moves on. The clearing has to come last, since list refers to the member itself.
    const bool wasValid = m_buildListValid != 0;
    const std::vector<DWORD>& list = GetBuildList();
    if (!list.empty()) {
        if (unit == kPDBuildUnitWords) {
            GetStepWordBounds(out, list, GetStepWordIndex());
        } else if (unit == kPDBuildUnitLetters) {
            GetStepLetterBounds(out, list, GetStepLetterIndex());
        } else {
            GetStepBounds(out, list);
        }
    }
    if (!wasValid) {
        ClearBuild();
    }
}

// ---- Placement ----

void CPDTextBody::SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy) {
    m_wholeAnimated = animated ? 1 : 0;
    m_wholeAnchor = anchor;
    m_wholeDx = dx;
    m_wholeDy = dy;
    m_wholeSx = sx;
    m_wholeSy = sy;
}

// With a negative index, a is a word of the whole text and reverse plays no part. Otherwise a is a
// word inside paragraph index, which counts from the end when reverse is set.
void CPDTextBody::SetWordPlacement(int index, int a, bool reverse, bool animated, int anchor, int dx, int dy,
                                   float sx, float sy) {
    int local = a;
    CPDTextFrame* frame = index < 0 ? FrameOfUnit(nullptr, a, false, &local) : ItemAt(m_frames, index, reverse);
    if (frame) {
        EnsureUnits(frame, false);
        frame->SetWordPlacement(local, animated, anchor, dx, dy, sx, sy);
    }
}

void CPDTextBody::SetLetterPlacement(int index, int a, bool reverse, bool animated, int anchor, int dx, int dy,
                                     float sx, float sy) {
    int local = a;
    CPDTextFrame* frame = index < 0 ? FrameOfUnit(nullptr, a, true, &local) : ItemAt(m_frames, index, reverse);
    if (frame) {
        EnsureUnits(frame, true);
        frame->SetLetterPlacement(local, animated, anchor, dx, dy, sx, sy);
    }
}

// Passes an effect's placement to the part of the text that the current step moves, chosen by
// build level and unit as in GetAnimatedBounds. A mode of 0 switches the placement off.
void CPDTextBody::ApplyEffectState(int mode, int anchor, int dx, int dy, float sx, float sy) {
    const bool animated = mode != 0;
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    const BYTE unit = info[kPDBuildUnit];
    if (info[kPDBuildLevel] == kPDBuildWholeText) {
        if (unit == kPDBuildUnitWords) {
            SetWordPlacement(-1, GetCurrentWordIndex(), false, animated, anchor, dx, dy, sx, sy);
        } else if (unit == kPDBuildUnitLetters) {
            SetLetterPlacement(-1, GetCurrentLetterIndex(), false, animated, anchor, dx, dy, sx, sy);
        } else {
            SetPlacement(animated, anchor, dx, dy, sx, sy);
        }
        return;
    }
    const bool wasValid = m_buildListValid != 0;
    const std::vector<DWORD> list = GetBuildList();
    if (unit == kPDBuildUnitWords || unit == kPDBuildUnitLetters) {
        const bool letters = unit == kPDBuildUnitLetters;
        int local = 0;
        // The index is the sub-step less one whatever the unit, so it serves for letters too; the
        // letters flag decides what FrameOfUnit counts.
        if (CPDTextFrame* frame = FrameOfUnit(&list, GetStepWordIndex(), letters, &local)) {
            EnsureUnits(frame, letters);
            if (letters) {
                frame->SetLetterPlacement(local, animated, anchor, dx, dy, sx, sy);
            } else {
                frame->SetWordPlacement(local, animated, anchor, dx, dy, sx, sy);
            }
        }
    } else {
        for (DWORD i : list) {
            if (i < m_frames.size()) {
                m_frames[i]->SetPlacement(animated, anchor, dx, dy, sx, sy);
            }
        }
    }
    if (!wasValid) {
        ClearBuild();
    }
}

// ---- Drawing ----

void CPDTextBody::DrawFrames(HDC* dc, IPDObjectPage* page, int first, int last) {
    const int n = static_cast<int>(m_frames.size());
    for (int i = std::max(first, 0); i <= last && i < n; ++i) {
        m_frames[static_cast<size_t>(i)]->DrawOnPage(dc, page);
    }
}

void CPDTextBody::Draw(HDC* dc, int) { DrawOnPage(dc, nullptr); }

void CPDTextBody::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    if (!dc) {
        return;
    }
    EnsureItems(page);
    CPDCompositeObject* composite = Composite();
    // A text with no build, or with its build finished, is drawn in full. While the composite is
    // shown only the moving part is drawn, and otherwise the steps built so far.
    if (!composite || !composite->HasTextBuild() || composite->IsBuildFinished()) {
        DrawPlain(dc, page);
    } else if (composite->IsShown()) {
        DrawRunningStep(dc, page);
    } else {
        DrawBuiltSteps(dc, page);
    }
}

void CPDTextBody::DrawPlain(HDC* dc, IPDObjectPage* page) {
    if (m_wholeAnimated) {
        DrawWholePlaced(dc);
        // The whole-text placement holds for one drawing; without this reset the next plain
        // drawing would repeat it.
        m_wholeAnimated = 0;
        return;
    }
    DrawFrames(dc, page, 0, static_cast<int>(m_frames.size()) - 1);
}

// Draws just the part the current step brings in. Paragraphs of earlier steps are not drawn here;
// that is the work of DrawBuiltSteps.
void CPDTextBody::DrawRunningStep(HDC* dc, IPDObjectPage* page) {
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    const BYTE unit = info[kPDBuildUnit];
    const bool letters = unit == kPDBuildUnitLetters;
    const bool whole = info[kPDBuildLevel] == kPDBuildWholeText;
    if (whole && unit != kPDBuildUnitWords && !letters) {
        DrawPlain(dc, page);
        return;
    }
    // A whole-text build leaves this list empty and passes null to FrameOfUnit below, so that all
    // paragraphs are searched.
    const std::vector<DWORD> list = whole ? std::vector<DWORD>{} : GetBuildList();
    if (unit != kPDBuildUnitWords && !letters) {
        for (DWORD i : list) {
            if (i < m_frames.size()) {
                m_frames[i]->DrawOnPage(dc, page);
            }
        }
        return;
    }
    int local = 0;
    const int index = whole ? GetCurrentWordIndex() : GetStepWordIndex();
    if (CPDTextFrame* frame = FrameOfUnit(whole ? nullptr : &list, index, letters, &local)) {
        EnsureUnits(frame, letters);
        if (letters) {
            frame->DrawLetter(dc, local);
        } else {
            frame->DrawWord(dc, local);
        }
    }
}

// Draws what has been built up to now. With levels 1, 2, 1, 2 and build level 1, text step 1 draws
// paragraphs 0 to 1 forwards, or 2 to 3 in reverse.
void CPDTextBody::DrawBuiltSteps(HDC* dc, IPDObjectPage* page) {
    CPDCompositeObject* composite = Composite();
    if (!composite) {
        return;
    }
    if (composite->IsLastBuildStep()) {
        DrawPlain(dc, page);
        return;
    }
    BYTE info[4];
    const int last = static_cast<int>(m_frames.size()) - 1;
    if (composite->GetBuildInfo(info)[kPDBuildReverse] != 0) {
        const int first = GetFirstStepItem(true);
        // No text step yet: nothing of the text has been built.
        if (first >= 0) {
            DrawFrames(dc, page, first, last);
        }
        return;
    }
    const int upTo = GetLastStepItem(true);
    if (upTo <= last) {
        DrawFrames(dc, page, 0, upTo);
    }
}

void CPDTextBody::DrawWholePlaced(HDC* dc) {
    // GetWholeBounds fills the anchor box as a side effect, so it is called here for that alone.
    if (IsEmpty(m_anchorBox)) {
        GetWholeBounds(nullptr);
    }
    PDTextPlacement p;
    p.Set(true, m_wholeAnchor, m_wholeDx, m_wholeDy, m_wholeSx, m_wholeSy);
    POINT anchor{};
    // Without an anchor point the text is drawn in its normal place.
    if (!p.AnchorPoint(m_anchorBox, true, &anchor)) {
        DrawFrames(dc, nullptr, 0, static_cast<int>(m_frames.size()) - 1);
        return;
    }
    // Every text object is placed from the same anchor, so the paragraphs move and scale as one
    // block and not each around its own box.
    for (CPDTextFrame* frame : m_frames) {
        for (CPDTextObject* text : frame->GetTextObjects()) {
            if (!text) {
                continue;
            }
            POINT at{};
            PDPlaceWholeText(p, text, anchor, &at);
            text->DrawRange(dc, &at, 0, static_cast<int>(text->GetRecord().count), nullptr);
        }
    }
}

// ---- After-effects ----

// Calls fn on the paragraphs of the steps built so far: with the reverse flag from the current
// step's first item to the end, else from the start to its last item. whole says whether that
// reaches every paragraph.
template <typename Fn>
void CPDTextBody::ForStepFrames(const BYTE info[4], Fn fn, bool* whole) {
    const int n = static_cast<int>(m_frames.size());
    *whole = false;
    if (info[kPDBuildReverse] != 0) {
        const int first = GetFirstStepItem(true);
        // No text step is current, so fn is not called and whole stays false. The caller's flag
        // then stays clear and a later step can apply the effect.
        if (first < 0 || first >= n) {
            return;
        }
        for (int i = first; i < n; ++i) {
            fn(m_frames[static_cast<size_t>(i)]);
        }
        *whole = first == 0;
        return;
    }
    const int last = GetLastStepItem(true);
    if (last < 0 || last >= n) {
        return;
    }
    for (int i = 0; i <= last; ++i) {
        fn(m_frames[static_cast<size_t>(i)]);
    }
    *whole = last == n - 1;
}

// Dims the steps built so far. m_dimmed is set only once every paragraph has been reached; until
// then each later call goes over the earlier paragraphs again along with the new ones.
void CPDTextBody::ApplyDimColor(DWORD color) {
    CPDCompositeObject* composite = Composite();
    if (m_dimmed || !composite) {
        return;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    if (info[kPDBuildLevel] == kPDBuildWholeText) {
        for (CPDTextFrame* frame : m_frames) {
            frame->ApplyDimColor(color);
        }
        m_dimmed = 1;
        return;
    }
    bool whole = false;
    ForStepFrames(info, [color](CPDTextFrame* f) { f->ApplyDimColor(color); }, &whole);
    m_dimmed = whole ? 1 : 0;
}

void CPDTextBody::ClearDimColor() {
    CPDCompositeObject* composite = Composite();
    BYTE info[4] = {};
    if (composite) {
        composite->GetBuildInfo(info);
    }
    const int n = static_cast<int>(m_frames.size());
    int first = 0;
    int last = n - 1;
    // In a stepped build without a timed effect only the current step's paragraphs are restored;
    // those of earlier steps keep their dimming. In the other cases the range stays the whole
    // text.
    if (composite && info[kPDBuildLevel] != kPDBuildWholeText && !composite->HasTimedEffect()) {
        first = GetFirstStepItem(true);
        last = GetLastStepItem(true);
    }
    for (int i = std::max(first, 0); i <= last && i < n; ++i) {
        m_frames[static_cast<size_t>(i)]->ClearDimColor();
    }
    // Cleared even when only one step was restored, since the text is then no longer dimmed
    // throughout and ApplyDimColor must be able to run again.
    m_dimmed = 0;
}

void CPDTextBody::HideByEffect() {
    CPDCompositeObject* composite = Composite();
    if (m_hidden || !composite) {
        return;
    }
    BYTE info[4];
    composite->GetBuildInfo(info);
    // Level 0 is treated like the whole text here, whereas ApplyDimColor sends it through
    // ForStepFrames.
    if (info[kPDBuildLevel] == 0 || info[kPDBuildLevel] == kPDBuildWholeText) {
        for (CPDTextFrame* frame : m_frames) {
            frame->Hide();
        }
        m_hidden = 1;
        return;
    }
    bool whole = false;
    ForStepFrames(info, [](CPDTextFrame* f) { f->Hide(); }, &whole);
    m_hidden = whole ? 1 : 0;
}

void CPDTextBody::ShowByEffect() {
    CPDCompositeObject* composite = Composite();
    CPDBuildSettings* effect = composite ? composite->GetEffect() : nullptr;
    // An effect set to hide the text afterwards must keep it hidden, so neither the paragraphs nor
    // m_hidden are touched.
    if (effect && effect->GetRecord().afterEffect == kPDAfterHide) {
        return;
    }
    BYTE info[4] = {};
    if (composite) {
        composite->GetBuildInfo(info);
    }
    const int n = static_cast<int>(m_frames.size());
    int first = 0;
    int last = n - 1;
    // The same choice of range as in ClearDimColor: the current step alone, or all paragraphs for
    // a whole-text build, a timed effect or a body without a composite.
    if (composite && info[kPDBuildLevel] != kPDBuildWholeText && !composite->HasTimedEffect()) {
        first = GetFirstStepItem(true);
        last = GetLastStepItem(true);
    }
    for (int i = std::max(first, 0); i <= last && i < n; ++i) {
        m_frames[static_cast<size_t>(i)]->Show();
    }
    m_hidden = 0;
}

// The text body (type 90): insets, flags and the keys of the text frames that hold a
// shape's text.
#pragma once

#include <windows.h>

#include <vector>

#include "object_types.h"
#include "field_part.h"

inline constexpr int kPDTextBodyRecordSize = 20;
inline constexpr int kPDTextBodyCount = 12;

class CPDShape;
class CPDTextFrame;

class CPDTextBody : public CPDFieldRecord {
public:
    CPDTextBody();
    ~CPDTextBody() override;
    CPDTextBody(const CPDTextBody&) = delete;
    CPDTextBody& operator=(const CPDTextBody&) = delete;

    int GetDataSize() override { return 32 + 4 * static_cast<int>(m_keys.size()); }

    const BYTE* GetRecord() const { return m_record; }
    void SetRecord(const BYTE* record);
    WORD GetItemCount() const;
    // Takes the keys; the count in the record is set with SetRecord.
    void SetItemKeys(std::vector<DWORD> keys) { m_keys = std::move(keys); }
    const std::vector<DWORD>& GetItemKeys() const { return m_keys; }

    CPDShape* GetOwner() const { return m_owner; }
    void SetOwner(CPDShape* owner) { m_owner = owner; }
    // The body's bounds on the page; empty until its frames are laid out.
    const RECT& GetBounds() const { return m_bounds; }
    void SetBounds(const RECT& bounds) { m_bounds = bounds; }

    // The paragraphs attached to the body, in the order they attached.
    void BindFrame(CPDTextFrame* frame);
    void UnbindFrame(CPDTextFrame* frame);
    const std::vector<CPDTextFrame*>& GetFrames() const { return m_frames; }
    // The box of all paragraphs' text; recomputed on every call.
    POINTS GetTextPosition() const;
    POINTS GetTextSize() const;
    // The centre of the text turned with the owner as it was saved; computed once.
    POINTS GetContentOrigin();
    POINTS GetAnimatedOrigin();
    // Moves the text of every paragraph by a packed amount (dx low, dy high).
    void ShiftAllText(DWORD amount);
    // A build's motion of the paragraphs: their text's placement kept and put back, moved and
    // scaled about an origin, or offset and scaled about an anchor kind (mode 0 lifts it).
    void SaveItemPlacement();
    void RestoreItemPlacement();
    void OffsetAndScaleItems(int dx, int dy, float sx, float sy, POINTS origin);
    void ApplyEffectState(int mode, int anchor, int dx, int dy, float sx, float sy);
    // How far the animation has moved the whole text from where it stood.
    void SetAnimatedShift(POINTS shift) { m_animatedShift = shift; }

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool latest) override;

private:
    // The count stored: never more keys than are held.
    WORD StoredCount() const;

    alignas(4) BYTE m_record[kPDTextBodyRecordSize] = {};
    std::vector<DWORD> m_keys;
    CPDShape* m_owner = nullptr;
    RECT m_bounds = {};
    std::vector<CPDTextFrame*> m_frames;
    POINTS m_contentOrigin = {};
    POINTS m_animatedShift = {};
};

// The recorder's working memory: one fixed buffer used from both ends. Records and programs
// grow up from the bottom, per-font working data grows down from below the engine's own
// context; an allocation that would make the two ends cross is refused and moves nothing.
// Positions are offsets into the buffer, so an arena can be copied with its owner.
#pragma once

#include <cstdint>
#include <initializer_list>

class CPDRecorderArena {
public:
    // length: the buffer's size; context: the bytes the engine keeps at its top. Fails
    // (Valid() false) when the context does not fit.
    CPDRecorderArena(int64_t length, int64_t context);

    bool Valid() const { return m_valid; }
    int64_t Base() const { return m_base; }
    // The end of the area the two ends share: the buffer end less the context.
    int64_t Reserved() const { return m_reserved; }
    int64_t Bottom() const { return m_bottom; }
    int64_t Top() const { return m_top; }
    int64_t Free() const { return m_top - m_bottom; }

    // Whether the free region holds every size with 3 bytes of alignment slack each.
    bool Room(std::initializer_list<int64_t> sizes) const;
    // Each returns the offset taken (the new top for the top operations), or -1 refused.
    int64_t BottomAligned(int64_t n);
    int64_t BottomTake(int64_t n);
    int64_t TopTake(int64_t n);
    int64_t TopAdjust(int64_t n);
    // A font record: from the top before font data has left the memory (phases 0 and 1),
    // else aligned from the bottom, refused when it would reach the lowest top any font's
    // region has used.
    int64_t RecordTake(int64_t n, int phase);
    // Notes how low a font's region reached, before the top is reset for another font.
    void NoteLowestTop() {
        if (m_top < m_lowestTop) m_lowestTop = m_top;
    }

    void SetBottomMark() { m_bottomMark = m_bottom; }
    void RestoreBottomMark() { m_bottom = m_bottomMark; }
    void SetTopMark() { m_topMark = m_top; }
    void RestoreTopMark() { m_top = m_topMark; }
    void ResetBottom() { m_bottom = m_bottomMark = m_base; }
    void ResetTop() { m_top = m_topMark = m_lowestTop = m_reserved; }

private:
    bool m_valid = false;
    int64_t m_base = 0;
    int64_t m_reserved = 0;
    int64_t m_bottom = 0;
    int64_t m_top = 0;
    int64_t m_bottomMark = 0;
    int64_t m_topMark = 0;
    int64_t m_lowestTop = 0;
};

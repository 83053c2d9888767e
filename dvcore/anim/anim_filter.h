// The filter behaviour (type 138): the target appears or disappears through a moving mask
// pattern, or fades.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_behavior_host.h"
#include "filter_patterns.h"
#include "page_object.h"

// Declares a playable, storable behaviour that joins a persistent record with per-run target
// state. Playback enters through PlayStep, which narrows the progress to float and hands over to
// Apply; Apply then chooses between saving, drawing and restoring. The settings go to the archive,
// while the shown and saved members belong to one run and are emptied by a restore.
struct CPDAnimTarget;

inline constexpr WORD kAnimFilterFade = 8;

struct PDAnimFilterValues {
    WORD type = 0;
    WORD subtype = 0;
    BYTE reveal = 0;
};

class CPDAnimFilter : public CPDObject, public IPDAnimBehavior {
public:
    CPDAnimFilter();
    static CPDAnimFilter* CPDAnimFilterForImport(IPDAnimBehaviorOwner* owner);
    int GetDataSize() override { return 17; }
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    bool IsEqual(const CPDObject* other) override;
    void SetValues(const PDAnimFilterValues& values) { m_values = values; }
    const PDAnimFilterValues& GetValues() const { return m_values; }
    void SetOwnerNode(IPDAnimBehaviorOwner* owner) override { m_owner = owner; }
    CPDAnimFilter* Clone();
    CPDObject* CloneBehavior() override { return Clone(); }
    void PlayStep(HDC* dc, double progress, const RECT*, IPDAnimRedraw* redraw,
                  const CPDAnimTarget* target) override {
        Apply(dc, static_cast<float>(progress), redraw, target);
    }

    bool Apply(HDC* dc, float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target);
    void DrawFilter(HDC* dc, float progress, const CPDAnimTarget* target);
    void SaveTargetState(const CPDAnimTarget* target);
    void RestoreTargetState(const CPDAnimTarget* target);
    const PDFilterShown& GetShown() const { return m_shown; }

private:
    void ReadFields(CPDArchive& ar);
    void WriteFields(CPDArchive& ar);

    PDAnimFilterValues m_values;
    IPDAnimBehaviorOwner* m_owner = nullptr;
    // Passed to the pattern drawing at successive steps, so it carries state from one step to the
    // next until full progress or a restore clears it.
    PDFilterShown m_shown;
    // Holds the mask width, or for a fade the opacity in thousandths.
    WORD m_savedWidth = 0;
    WORD m_savedHeight = 0;
    std::vector<BYTE> m_savedRows;
    bool m_saved = false;
};

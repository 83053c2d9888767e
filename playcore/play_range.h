// PlayRange: the optional local index of a recording, which sessions it holds and which
// stretch of it is played; it fixes the engine's record start and end times.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "local_index.h"

class CRVPPSEApp;

class PlayRange {
public:
    // A stretch shorter than this is widened backwards from its end.
    static constexpr DWORD kMinimumLength = 600;

    explicit PlayRange(CRVPPSEApp* engine) : m_engine(engine) {}

    int CreateIndex();
    int LoadIndex(const BYTE* data, LONG length);
    void ApplyRange();
    int IsTypePlayable(DWORD sessionType) const;
    void Reset();

    bool IsEnabled() const { return m_enabled; }
    bool IsWholeRecording() const { return m_whole; }
    bool HasRangeStart() const { return m_hasRangeStart; }
    DWORD GetRangeStart() const { return m_rangeStart; }
    DWORD GetRangeEnd() const { return m_rangeEnd; }
    DWORD GetFlag1031() const { return m_flag1031; }
    const std::vector<DWORD>& GetTypes() const { return m_types; }

private:
    CRVPPSEApp* m_engine;
    std::unique_ptr<CRVPLocalIndex> m_index;
    bool m_enabled = false;
    bool m_whole = true;
    bool m_hasRangeStart = false;
    DWORD m_rangeStart = 0;
    DWORD m_rangeEnd = 0;
    DWORD m_flag1031 = 1;
    std::vector<DWORD> m_types;
};

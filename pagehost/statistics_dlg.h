#pragma once
// The presenter's counts of the other participants' page states, shown as five bars. The
// panel's window comes with the statistics panel's own work; here are its counts.
#include <windows.h>

struct KVFStatisticCounts {
    int total = 0;
    int notLoaded = 0;
    int deactivated = 0;
    int failed = 0;
    int fourth = 0;
    int sum = 0;
};

class CKVFStatisticsDlg {
public:
    // Accepted only when no count is negative and the total holds their sum.
    bool SetCounts(int total, int notLoaded, int deactivated, int failed, int fourth);
    const KVFStatisticCounts& Counts() const { return m_counts; }
    void SetDisabled(bool disabled) { m_disabled = disabled; }
    bool IsDisabled() const { return m_disabled; }

    bool Show(HWND parent);
    void Destroy();
    HWND GetHwnd() const { return m_hwnd; }

private:
    KVFStatisticCounts m_counts;
    bool m_disabled = false;
    HWND m_hwnd = nullptr;
};

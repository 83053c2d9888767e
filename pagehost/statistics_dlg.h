#pragma once
// The presenter's counts of the other participants' page states, shown as five bars. The
// panel's window comes with the statistics panel's own work; here are its counts.
#include <windows.h>

#include <string>

#include "skin_dialog.h"

struct KVFStatisticCounts {
    int total = 0;
    int notLoaded = 0;
    int deactivated = 0;
    int failed = 0;
    int fourth = 0;
    int sum = 0;
};

inline constexpr size_t kKVFStatisticTextLimit = 24;

// A bar's text: the value and the total in widths chosen by the total, then the suffix;
// at most 24 characters.
std::string StatisticBarText(int value, int total, const char* suffix);
// Where the bar's filled part ends: width x value / total, 0 without a total.
int StatisticBarSplit(int width, int value, int total);

class CKVFStatisticsDlg {
public:
    ~CKVFStatisticsDlg() { Destroy(); }
    // Accepted only when no count is negative and the total holds their sum.
    bool SetCounts(int total, int notLoaded, int deactivated, int failed, int fourth);
    const KVFStatisticCounts& Counts() const { return m_counts; }
    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }

    // Created modeless on first use.
    bool Show(HWND parent);
    void Destroy();
    HWND GetHwnd() const { return m_hwnd; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void DrawBar(const DRAWITEMSTRUCT& item);
    void PaintFrame();
    int ValueOf(UINT id) const;

    KVFStatisticCounts m_counts;
    bool m_disabled = false;
    HWND m_hwnd = nullptr;
    CPHSkinParts m_skin;
    CPHSkinnedControl m_okSkin{PHSkinKind::kButton};
};

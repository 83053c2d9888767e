// The statistics panel's counts.
#include "statistics_dlg.h"

bool CKVFStatisticsDlg::SetCounts(int total, int notLoaded, int deactivated, int failed, int fourth) {
    if (total < 0 || notLoaded < 0 || deactivated < 0 || failed < 0 || fourth < 0) {
        return false;
    }
    // Summed wide: four counts near INT_MAX must not wrap below the total.
    const long long sum = static_cast<long long>(notLoaded) + deactivated + failed + fourth;
    if (sum > total) {
        return false;
    }
    m_counts = KVFStatisticCounts{total, notLoaded, deactivated, failed, fourth, static_cast<int>(sum)};
    if (m_hwnd && IsWindowVisible(m_hwnd)) {
        InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    return true;
}

bool CKVFStatisticsDlg::Show(HWND) {
    return m_hwnd != nullptr;
}

void CKVFStatisticsDlg::Destroy() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
}

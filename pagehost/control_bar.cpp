// The control bar's window.
#include "control_bar.h"

namespace {

constexpr int kControlBarDialogId = 14101;

}  // namespace

CKVFControlBar::~CKVFControlBar() {
    Destroy();
}

bool CKVFControlBar::Create(HWND parent) {
    if (!m_hwnd) {
        m_hwnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlBarDialogId)), nullptr, nullptr);
    }
    return m_hwnd != nullptr;
}

void CKVFControlBar::Destroy() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
}

// The quick-start control site and tooltip.
#include "quick_start_site.h"

#include <cstring>
#include <new>

#include "debug_trace.h"
#include "resource_module.h"

namespace {

// Links the controls to the host: command calls, the hand cursor and the tooltip. One host pointer
// serves the whole module, is not owned here and is fetched anew for each call, so a null host
// simply drops the call. The cursor and the tooltip are made on first use and then kept by the
// site.
IPDQsHost* g_qsHost = nullptr;

}  // namespace

IPDQsHost* PDGetQsHost() {
    return g_qsHost;
}

void PDSetQsHost(IPDQsHost* host) {
    g_qsHost = host;
}

CPDQsTooltip::CPDQsTooltip(IPDQsTipWindow* window) : m_window(window) {}

CPDQsTooltip::~CPDQsTooltip() {
    delete[] m_text;
}

bool CPDQsTooltip::SetText(const char* text) {
    // The old copy is freed first, so the text passed in must not point into it.
    delete[] m_text;
    m_text = nullptr;
    if (!text) {
        return false;
    }
    size_t size = std::strlen(text) + 1;
    m_text = new (std::nothrow) char[size];
    // If the allocation fails, m_text stays null and Show does nothing.
    if (m_text) {
        std::memcpy(m_text, text, size);
    }
    return true;
}

void CPDQsTooltip::Show() {
    if (!m_text || !m_window) {
        return;
    }
    m_window->SetText(m_text);
    m_window->StartTimer();
}

void CPDQsTooltip::Hide() {
    if (m_window) {
        m_window->Hide();
    }
}

CPDQsControlSite::CPDQsControlSite() = default;

CPDQsControlSite::~CPDQsControlSite() = default;

void CPDQsControlSite::NotifyHost(const char* controlId, DWORD_PTR value) {
    PDDebugString("Qs-Callback-In");
    if (IPDQsHost* host = PDGetQsHost()) {
        host->CallHost(kPDQsHostCallType, kPDQsHostControlCommand, reinterpret_cast<DWORD_PTR>(controlId), value);
    }
    PDDebugString("Qs-Callback-Out");
}

void CPDQsControlSite::SetHandCursor(DWORD_PTR flag) {
    if (m_app && flag) {
        if (!m_cursorLoaded) {
            m_cursor = PDResource::LoadCursor(kPDQsHandCursorId);
            // Set whatever the load returned, so loading is tried only once.
            m_cursorLoaded = true;
        }
        SetCursor(m_cursor);
    }
}

void CPDQsControlSite::ShowTooltip(const char*, const char* text, DWORD_PTR) {
    if (!text || !*text) {
        return;
    }
    if (!m_tooltip) {
        IPDQsHost* host = PDGetQsHost();
        // The local owner frees the window if the tooltip can't be allocated; release() gives it
        // up once the tooltip holds it.
        std::unique_ptr<IPDQsTipWindow> window(host ? host->CreateTipWindow() : nullptr);
        m_tooltip.reset(new (std::nothrow) CPDQsTooltip(window.get()));
        if (!m_tooltip) {
            return;
        }
        window.release();
    }
    m_tooltip->SetText(text);
    m_tooltip->Show();
}

void CPDQsControlSite::HideTooltip() {
    if (m_tooltip) {
        m_tooltip->Hide();
    }
}

// The viewer in the host with its page view drawing into a child window of the host and a new
// document of one empty page shown. The fixture built on it hands the window back from the
// view and destroys it at tear-down.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "../document/document.h"
#include "../document/page.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"
#include "views.h"

class ViewerPageHost : public ViewerAppHost {
protected:
    void ShowEmptyPage(int width, int height) {
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        m_window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        m_view->m_hWnd = m_window;
        m_document = m_app->CreateNamedDocument("", false, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        m_document->NewPage();
        m_document->SaveWorkingPage();
        m_page = m_document->LoadPage(0, false);
        ASSERT_NE(m_page, nullptr);
    }

    CDvWbView* m_view = nullptr;
    HWND m_window = nullptr;
    CPDDocument* m_document = nullptr;
    CPDPage* m_page = nullptr;
};

// The information template read into the whiteboard, which shows it as the info page.
#include "../document/document.h"
#include "../model/message_box.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "host_services.h"
#include "link_popup.h"
#include "page_view.h"

namespace {
constexpr UINT kInfoOpenDamaged = 30042;
}  // namespace

int CDvApp::OpenInfoPageDocument(const std::string& path) {
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_whiteboard);
    if (!whiteboard) {
        return 0;
    }
    CDvInfoPage& info = GetHostServices().infoPage;
    info.CloseInfoBlock();
    if (CDvRemoteView* view = GetRemoteView()) {
        view->m_document = whiteboard;
    }
    whiteboard->BeginLoad();
    const bool loaded = whiteboard->LoadFromPath(path.c_str());
    whiteboard->EndLoad();
    // The file is the whiteboard's content now, not a document of its own.
    whiteboard->SetDocumentId(kDvWhiteboardId);
    whiteboard->m_path[0] = '\0';
    if (!loaded) {
        ShowMessage(kInfoOpenDamaged, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    m_infoPageState = kDvInfoPageOwn;
    ShowInfoPageStart(*whiteboard);
    return 1;
}

void CDvApp::ShowInfoPageStart(CPDDocument& whiteboard) {
    auto* pageView = dynamic_cast<CDvWbView*>(GetPageView());
    if (pageView && pageView->GetLinkPopupWindow()) {
        pageView->GetLinkPopupWindow()->Show(SW_HIDE);
    }
    if (whiteboard.GetPageCount() > 0) {
        whiteboard.LoadPage(0, false);
    }
    if (pageView) {
        pageView->Invalidate();
    }
}

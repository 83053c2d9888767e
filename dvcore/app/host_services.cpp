// The application's host services: made on first use and wired to the application.
#include "host_services.h"

#include <string>

#include "../document/document.h"
#include "dv_app.h"
#include "view_base.h"

namespace {

void DeleteHostServices(CDvHostServices* services) { delete services; }

}  // namespace

CDvHostServices& CDvApp::GetHostServices() {
    if (!m_hostServices) {
        m_hostServices = {new CDvHostServices, &DeleteHostServices};
        PDConnectInfoPage(*this, m_hostServices->infoPage);
    }
    return *m_hostServices;
}

int CDvApp::GetFaceCharset(const char* face, int charset) { return GetHostServices().faces.GetFaceCharset(face, charset); }

bool CDvApp::IsFontInstalled(const char* face) { return GetHostServices().faces.IsFontInstalled(face); }

void PDConnectInfoPage(CDvApp& app, CDvInfoPage& page) {
    CDvInfoPage::Hooks& hooks = page.GetHooks();
    hooks.hasWhiteboard = [&app] { return app.GetWhiteboard() != nullptr; };
    hooks.openTemplate = [&app](const char* path) {
        CDvOpenRequest request;
        request.path = path;
        request.local = 1;
        request.options = 1;
        return app.OpenDocumentFile(request) == 1;
    };
    hooks.repaint = [&app] {
        if (CDvViewBase* view = app.GetPageView()) {
            view->Invalidate();
        }
    };
}

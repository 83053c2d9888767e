// The application's host services: made on first use and wired to the application.
#include "host_services.h"

#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "dv_app.h"
#include "view_base.h"

namespace {

// Handed to the holder as a plain function pointer; the delete stands here because it needs the
// full type.
void DeleteHostServices(CDvHostServices* services) { delete services; }

}  // namespace

CDvHostServices& CDvApp::GetHostServices() {
    if (!m_hostServices) {
        // The hooks are connected in the same step as the services are made, so no caller gets an
        // information page without them.
        m_hostServices = {new CDvHostServices, &DeleteHostServices};
        PDConnectInfoPage(*this, m_hostServices->infoPage);
    }
    return *m_hostServices;
}

int CDvApp::GetFaceCharset(const char* face, int charset) { return GetHostServices().faces.GetFaceCharset(face, charset); }

bool CDvApp::IsFontInstalled(const char* face) { return GetHostServices().faces.IsFontInstalled(face); }

// The hooks keep a reference to the application, which must therefore outlive the page. They look
// up the whiteboard, document or view at each call, so one that has been replaced or is missing is
// noticed then.
void PDConnectInfoPage(CDvApp& app, CDvInfoPage& page) {
    CDvInfoPage::Hooks& hooks = page.GetHooks();
    hooks.hasWhiteboard = [&app] { return app.GetWhiteboard() != nullptr; };
    hooks.openTemplate = [&app](const char* path) {
        CDvOpenRequest request;
        request.path = path;
        request.local = 1;
        request.options = 1;
        // Just the result 1 counts as opened.
        return app.OpenDocumentFile(request) == 1;
    };
    // The text goes in the system's code page, at the place the import recorded for the
    // placeholder on the whiteboard.
    hooks.setPlaceholderText = [&app](int type, const char* text) {
        // The cast gives null both without a whiteboard and for one of another class.
        auto* whiteboard = dynamic_cast<CPDDocument*>(app.GetWhiteboard());
        if (!whiteboard || !text || !whiteboard->FindUserEntry(static_cast<BYTE>(type))) {
            return false;
        }
        // The size counts the terminator: "Agenda" gives 7 and 6 characters are set below. An
        // empty text gives 1 and a failed conversion 0, and both are refused.
        const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (size <= 1) {
            return false;
        }
        std::vector<WCHAR> wide(static_cast<size_t>(size));
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
        whiteboard->SetPageText(static_cast<BYTE>(type), wide.data(), size - 1);
        return true;
    };
    // A document template's placeholders are fields of its pages' texts.
    hooks.setDocumentTag = [&app](DWORD documentId, const char* name, const char* text) {
        // An id that matches no document is passed over silently, as the hook has no result to
        // report it with.
        if (auto* document = dynamic_cast<CPDDocument*>(app.FindDocument(documentId))) {
            document->SetTag(name, text);
        }
    };
    hooks.dropWhiteboardBackground = [&app] {
        auto* whiteboard = dynamic_cast<CPDDocument*>(app.GetWhiteboard());
        if (CPDPage* page = whiteboard ? whiteboard->GetDisplayPage() : nullptr) {
            page->ReleaseBackgroundBitmap(true);
        }
    };
    hooks.repaint = [&app] {
        if (CDvViewBase* view = app.GetPageView()) {
            view->Invalidate();
        }
    };
}

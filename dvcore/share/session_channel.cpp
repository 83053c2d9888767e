#include "session_channel.h"

#include "../app/dv_app.h"
#include "../document/document.h"
#include "remote_view.h"

void CDvSessionChannel::MarkDocuments(CDvApp* app, bool sent, bool published) {
    // The quick-start document is not made by this viewer; the whiteboard and the tab list.
    std::vector<CPDDocBase*> documents{app->GetWhiteboard()};
    documents.insert(documents.end(), app->GetDocuments().begin(), app->GetDocuments().end());
    for (CPDDocBase* base : documents) {
        if (auto* document = dynamic_cast<CPDDocument*>(base)) {
            int pages = document->GetPageCount();
            document->GetShareMarks().SetAllPagesSent(sent, pages);
            document->GetShareMarks().SetAllPagesPublished(published, pages);
        }
    }
}

void CDvSessionChannel::Start(int value, CDvRemoteView* view, CDvApp* app) {
    m_channelValue = value;
    m_started = 1;
    m_view = view;
    if (view && app) {
        MarkDocuments(app, false, false);
        if (view->GetSessionState() != 0) {
            SendActiveDocument(0, view, app);
        }
    }
}

void CDvSessionChannel::StopAndPublish(int, CDvRemoteView*, CDvApp* app) {
    if (app) {
        MarkDocuments(app, false, true);
    }
    Stop();
}

void CDvSessionChannel::Stop() {
    m_channelValue = -1;
    m_started = 0;
    m_view = nullptr;
}

bool CDvSessionChannel::SendActiveDocument(int, CDvRemoteView* view, CDvApp* app) {
    if (!m_started || !view || !app) {
        return false;
    }
    CPDDocBase* active = app->GetActiveDocument();
    if (!active || !view->IsPresenting()) {
        return true;
    }
    // The document's header and pages follow with the page publication.
    m_recordedDocument = active->GetDocumentId();
    return true;
}

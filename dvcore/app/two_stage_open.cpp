// The two stages of the host's limited-time open.
#include "two_stage_open.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../document/document.h"
#include "../share/node.h"
#include "../model/privileges.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "view_base.h"

namespace {

// Carries out a timed document open in two stages, each with a done flag that makes a repeated
// call return false. The first opens a .kvf file, narrows the privileges, sets up automatic page
// advance and takes the session context away from the application; the second ends the sharing of
// the documents opened, stops the advance and gives the context back. Between the stages this
// object holds the document ids and the context, while the application is marked as pending. Both
// finish by telling the host whether the active document can be annotated.
constexpr DWORD kStageAdvanceNow = 0x1;
constexpr DWORD kStageRepeat = 0x2;
constexpr int kStageSecondPeriod = 60;
constexpr int kStageHostType = 3;
constexpr int kStageHostEditable = 106;

bool StageIsViewerFile(const char* path) {
    // A null path counts as length 0 and is refused; the extension matches in either case.
    const size_t length = path ? std::strlen(path) : 0;
    return length >= 4 && strcasecmp(path + length - 4, ".kvf") == 0;
}

// The page event the sharing tree gets when the second stage ends.
constexpr int kStageEndedPageEvent = 10;

int StageCanEdit(CDvApp& app) {
    return app.GetActiveDocument() && app.HasPrivilege(kPDPrivilegeAnnotate) ? 1 : 0;
}

}  // namespace

bool CDvTwoStageOpen::RunFirstStage(CDvApp& app, const CDvTwoStageRequest& request) {
    if (m_firstDone) {
        return false;
    }
    CPDDocument* document = nullptr;
    if (StageIsViewerFile(request.path)) {
        // Emptied before the open, so for a viewer file the rename further down needs both names
        // to be set after this point.
        m_renameFrom.clear();
        m_renameTo.clear();
        m_opening = true;
        // Flags of 3 give advance and repeat without the attendee privileges; flags of 2 give
        // repeat with them, since those depend on advance being off.
        m_advanceNow = (request.flags & kStageAdvanceNow) != 0;
        m_repeat = (request.flags & kStageRepeat) != 0;
        m_attendeePrivileges = !m_advanceNow;
        m_seconds = request.seconds;
        // The page view's fit setting as it stands before the timed document replaces what it shows.
        int pageViewFit = -1;
        if (CDvViewBase* view = app.GetPageView()) {
            if (auto* shown = dynamic_cast<CPDDocument*>(view->m_document)) {
                pageViewFit = shown->m_fitMode;
            }
        }
        CDvOpenRequest open;
        open.path = request.path;
        open.out = &document;
        open.parameter = request.openValue;
        app.OpenDocumentFile(open);
        if (document) {
            document->m_path[0] = '\0';
            document->m_changed = 1;
            document->m_nameNeeded = 1;
            const auto id = static_cast<DWORD>(document->GetDocumentId());
            // Ids are kept instead of pointers, each once, so the second stage can look a document
            // up again and skip one that has gone.
            if (std::find(m_opened.begin(), m_opened.end(), id) == m_opened.end()) {
                m_opened.push_back(id);
            }
            if (pageViewFit >= 0) {
                document->m_fitMode = pageViewFit;
            }
            m_openedDocument = true;
            document->State().SetShareFlags(true);
            // With a period of 0 no advance document is set, though the advance state below is
            // still filled in.
            if (m_advanceNow && m_seconds != 0) {
                app.SetAdvanceDocument(id);
            }
            CDvAdvanceState& advance = app.GetAdvanceState();
            advance.period = m_seconds;
            advance.remaining = m_seconds;
            advance.repeat = m_repeat;
            advance.running = m_advanceNow;
            app.MakeAdvancePageDlg().Follow(m_advanceNow ? 1 : 0, m_seconds, m_repeat ? 1 : 0);
            app.UpdateAutoAdvance(document, 0, 0);
        }
        m_opening = false;
    }
    if (document) {
        // The full-mask calls come first so that the narrower ones have the last word. Without a
        // presenter and with advance requested, no narrower call follows.
        PDSetPrivilege(1, kPDPrivilegeAll, 0);
        PDSetPrivilege(0, kPDPrivilegeAll, 0);
        if (app.m_presenter) {
            PDSetPrivilege(1, kPDPrivilegeSave | kPDPrivilegePrint, 1);
        } else if (m_attendeePrivileges) {
            PDSetPrivilege(0, kPDPrivilegeSave | kPDPrivilegePrint | kPDPrivilegeAnnotate, 1);
        }
    }
    if (!m_renameFrom.empty() && !m_renameTo.empty()) {
        std::rename(m_renameFrom.c_str(), m_renameTo.c_str());
    }
    // Set even when the path was no viewer file or nothing opened, so the first stage cannot be
    // tried again afterwards.
    m_firstDone = true;
    app.m_twoStagePending = 1;
    // Moved, not copied: the application has no session context until the second stage puts it
    // back.
    m_savedContext = app.m_sessionContext;
    app.m_sessionContext = nullptr;
    app.CallHost(kStageHostType, kStageHostEditable, 0, static_cast<DWORD_PTR>(StageCanEdit(app)));
    return true;
}

bool CDvTwoStageOpen::RunSecondStage(CDvApp& app, int mode) {
    if (m_secondDone) {
        return false;
    }
    // Mode 0 reports success but changes nothing and leaves the done flag unset, so a later call
    // with another mode still does the work.
    if (mode == 0) {
        return true;
    }
    std::vector<DWORD> opened;
    // Swapping empties the member and leaves a local list to walk, so a change to m_opened by the
    // calls below cannot upset the loop.
    opened.swap(m_opened);
    for (DWORD id : opened) {
        CPDDocBase* document = app.FindDocument(id);
        if (!document) {
            continue;
        }
        document->State().SetShareFlags(false);
        // Mode 2 clears the document and skips the privilege and advance steps, so the pointer is
        // not used again; other nonzero modes carry on with it.
        if (mode == 2) {
            app.ClearDocument(id, false);
            continue;
        }
        // Runs inside the loop, so privileges stay as they are when none of the recorded documents
        // is found.
        if (app.m_presenter) {
            PDSetPrivilege(1, kPDPrivilegeAll, 1);
        } else {
            PDSetPrivilege(0, kPDPrivilegeAll, 0);
        }
        app.StopAutoAdvance(document);
    }
    CDvAdvanceState& advance = app.GetAdvanceState();
    advance.running = false;
    // Passes the current advance document, so it must come before SetAdvanceDocument(0) below.
    app.CallHost(0, 14, app.GetAdvanceDocument(), 0);
    app.m_twoStagePending = 0;
    app.ShareAdvanceState(0, kStageSecondPeriod, 0);
    // Replaces the request's period: a first stage with 15 seconds ends with 60 for both values,
    // and with the advance stopped.
    advance.period = kStageSecondPeriod;
    advance.remaining = kStageSecondPeriod;
    if (CDvAdvancePageDlg* dialog = app.GetAdvancePageDlg()) {
        // Hands the dialog its own repeat value back, so only the running state and the period
        // change.
        dialog->Follow(0, kStageSecondPeriod, dialog->m_repeat);
    }
    app.SetAdvanceDocument(0);
    // Set before the remaining calls, so if one of them leads back here the repeat returns false.
    m_secondDone = true;
    // A null saved context is not written back, so one the application gained in the meantime
    // stays.
    if (m_savedContext) {
        app.m_sessionContext = m_savedContext;
        m_savedContext = nullptr;
    }
    app.ApplyHostMasks();
    // The components of the shared documents hear that the timed open ended.
    if (CPDNodeBase* root = app.GetRootNode()) {
        root->OnPageEvent(0, kStageEndedPageEvent);
    }
    // Worked out afresh, because the loop may have changed both the active document and the
    // privileges.
    app.CallHost(kStageHostType, kStageHostEditable, 0, static_cast<DWORD_PTR>(StageCanEdit(app)));
    return true;
}

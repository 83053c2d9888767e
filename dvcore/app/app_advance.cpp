// Automatic page advance around the advance dialog, the document services that the sharing
// layer and the playback component use, and the known document files of the host.
#include <algorithm>
#include <cstring>
#include <string>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/log.h"
#include "../model/module_globals.h"
#include "../model/stored_chain.h"
#include "../objects/quick_start_controls.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "host_lists.h"
#include "view_base.h"

namespace {
// Turns pages on a timer, answers document requests by id, and opens local copies of received
// documents. AutoAdvanceTick counts down through the dialog object; when the time is up it calls
// AdvanceToNextPage and then UpdateAutoAdvance, which sets the next wait. These methods share
// m_advance and m_advanceDocument, where 0 means that no document is advancing. InitializePlayback
// hands the component the same services object that GetDocumentServices returns.
// SetKnownDocumentFiles has to fill the list before FindLocalDocumentFile can match a received
// header against it.
constexpr int kEventShareAdvance = 10304;
constexpr int kSnapshotAdvance = 2;
// Kind of an open that takes the parameter as the document id.
constexpr DWORD kKindGivenId = 4;
// Host call-out that auto-advance stopped.
constexpr int kAdvanceStoppedCommand = 14;

void DeleteAdvanceDialog(CDvAdvancePageDlg* dialog) { delete dialog; }

// The fields that tell two copies of one document file apart from other files.
bool SameDocumentFile(const CPDFileHeader& a, const CPDFileHeader& b) {
    // Stamps match only when all six parts are equal, so one second of difference makes two files
    // different. Page contents are not compared.
    auto sameStamp = [](const PDTimeStamp& x, const PDTimeStamp& y) {
        return x.second == y.second && x.minute == y.minute && x.hour == y.hour && x.day == y.day &&
               x.month == y.month && x.year == y.year;
    };
    return a.m_magic == b.m_magic && sameStamp(a.m_firstStamp, b.m_firstStamp) &&
           sameStamp(a.m_writeStamp, b.m_writeStamp) && a.m_fileSize == b.m_fileSize &&
           a.m_pageCount == b.m_pageCount;
}

// Gives null for a null document as well as for one of another class, so callers can pass a
// FindDocument result straight in and test once.
CPDDocument* AsFile(CPDDocBase* document) { return dynamic_cast<CPDDocument*>(document); }

// Looks each document up by id at every call and keeps no document pointers, so a closed document
// simply is not found. The reference to the application stays good because the application holds
// this object in m_services.
class CDvDocumentServices final : public IDvDocumentServices {
public:
    explicit CDvDocumentServices(CDvApp& app) : m_app(app) {}

    void SetNodeController(IArmNodeController* controller) override {
        if (CDvRemoteView* view = m_app.GetRemoteView()) {
            view->SetNodeController(controller);
        }
    }
    int CallNodeController(DWORD a, DWORD b, DWORD c, DWORD d) override {
        CDvRemoteView* view = m_app.GetRemoteView();
        return view ? view->CallNodeController(a, b, c, d) : 0;
    }
    bool HasDocument(DWORD id) override { return m_app.FindDocument(id) != nullptr; }
    bool HasPageEntry(DWORD id, int page) override {
        CPDDocument* document = AsFile(m_app.FindDocument(id));
        return document && document->GetPageCount() > 0 && document->HasPageEntry(page);
    }
    bool HasPageOffset(DWORD id, int page) override {
        CPDDocument* document = AsFile(m_app.FindDocument(id));
        return document && document->GetPageOffset(page) != -1;
    }
    // The answer is true whether or not the id names an open document.
    bool SwitchDocument(DWORD id, int) override {
        m_app.SwitchToDocument(id, false);
        return true;
    }
    // False means only that the id names no file document. A page outside 0 to count - 1 loads
    // nothing but still gives true: with 5 pages, page 5 is ignored.
    bool ShowPage(DWORD id, int page, int) override {
        CPDDocument* document = AsFile(m_app.FindDocument(id));
        if (!document) {
            return false;
        }
        if (page >= 0 && page < document->GetPageCount()) {
            document->LoadPage(page, false);
        }
        return true;
    }
    int GetActiveDocumentId() override {
        CPDDocBase* active = m_app.GetActiveDocument();
        return active ? active->GetDocumentId() : -1;
    }
    int GetCurrentPageIndex(DWORD id) override {
        CPDDocBase* document = m_app.FindDocument(id);
        return document ? document->GetCurrentPageNumber() : -1;
    }
    // The pending step targets kept for the target page; the pages' objects stay.
    bool RemoveRemoteObjects(DWORD id, DWORD target) override {
        CPDDocument* document = AsFile(m_app.FindDocument(id));
        return document && document->RemoveRemoteObjectsOf(static_cast<int>(target));
    }
    bool ClearPage(DWORD id, int page) override {
        CPDDocument* document = AsFile(m_app.FindDocument(id));
        return document && document->ClearPageStoreNotify(page);
    }
    bool ResetDocuments() override {
        // The active pointer is dropped before the documents are closed, so it does not point at a
        // closed one meanwhile. The whiteboard becomes active only after the closing.
        m_app.m_activeDocument = nullptr;
        m_app.CloseAllDocuments();
        m_app.SetActiveDocument(m_app.GetWhiteboard());
        return true;
    }
    bool SetFitMode(DWORD id, int mode) override {
        if (CPDDocument* document = AsFile(m_app.FindDocument(id))) {
            document->m_fitMode = mode;
        }
        return true;
    }
    int Query() override { return 0; }
    int GetCurrentPageIndex2(DWORD id) override { return GetCurrentPageIndex(id); }
    // Returns 0 only when the quick start document is not open.
    int SendQuickStartControl(int value) override {
        CPDDocBase* quickStart = m_app.FindDocument(static_cast<DWORD>(kDvQuickStartId));
        if (!quickStart) {
            return 0;
        }
        // Every control of the page takes the value: no control id, the enabled option.
        if (CPDDocument* document = AsFile(quickStart)) {
            document->SetPageControlProperty(0, nullptr, kPDQsOptionEnabled, static_cast<DWORD_PTR>(value));
        }
        return 1;
    }
    // Returns 1 in every case, also when nothing was written, so the result does not tell whether
    // the message went out.
    int WritePagePdu(CPDArchive* archive, const void* data, int length, WORD key, int kind) override {
        if (kind != PD_PDU_PAGE || !archive || !data || length <= 0) {
            return 1;
        }
        CPDMemArchive in(const_cast<void*>(data), length, false);
        CPDPagePdu message;
        // Bytes that are no page message are not passed on.
        if (message.Read(in) && message.GetPduType() == PD_PDU_PAGE && in.GetPosition() <= length) {
            // The parsed message is written anew rather than copied from data: it carries the
            // caller's key as its sharing flags and the current version, so the bytes written can
            // differ from those received.
            message.m_sharingFlags = key;
            message.SetVersion(kPDPduVersion);
            message.Write(*archive, nullptr, kPDPduWriteLatest);
        }
        return 1;
    }
    bool SetDocumentValue(DWORD id, DWORD value) override {
        if (CPDDocument* document = AsFile(m_app.FindDocument(id))) {
            document->m_sharingValue = value;
        }
        return true;
    }

private:
    CDvApp& m_app;
};
}  // namespace

// The page's time is rounded up past the next full second, so the page is not cut off: 4500 ms
// gives 5, and exactly 4000 ms also gives 5. With a period of 3 the result is then 5, with a
// period of 10 it stays 10. Zero or negative milliseconds leave the period alone.
int CDvApp::AdvanceSeconds(int period, int showMilliseconds) {
    int shown = showMilliseconds > 0 ? showMilliseconds / 1000 + 1 : 0;
    return std::max(period, shown);
}

// A start is shared only by the presenter, while a stop (running 0) passes for others too; nothing
// is shared while m_twoStagePending is set. The record takes its id from m_advanceDocument, so
// call this before that is cleared.
void CDvApp::ShareAdvanceState(int running, int seconds, BYTE flag) {
    if (m_twoStagePending || (running && !m_presenter)) {
        return;
    }
    m_sharedAdvance.documentId = m_advanceDocument;
    m_sharedAdvance.running = static_cast<DWORD>(running);
    m_sharedAdvance.seconds = static_cast<WORD>(seconds);
    m_sharedAdvance.flag = flag;
    // The event cannot carry the record: the sharing view reads it from GetSharedAdvance.
    if (CDvRemoteView* view = GetRemoteView()) {
        view->OnEvent(kEventShareAdvance, static_cast<int>(m_advanceDocument));
    }
    SetSnapshotReason(kSnapshotAdvance);
}

// Sets the wait for the page that is current at the time of the call, so it has to follow a page
// turn, not precede it. Documents other than the advancing one are ignored.
void CDvApp::UpdateAutoAdvance(CPDDocBase* document, int restart, int flag) {
    (void)flag;
    CPDDocument* file = AsFile(document);
    if (!file || m_advanceDocument == 0 || static_cast<DWORD>(file->GetDocumentId()) != m_advanceDocument) {
        return;
    }
    // The page's own play time (its animations, or its builds) when it is longer.
    m_advance.remaining = AdvanceSeconds(m_advance.period, file->CurrentPageQuery(restart));
    if (m_advanceDlg) {
        m_advanceDlg->SetSeconds(m_advance.remaining);
    }
    file->ForwardToCurrentPage(file->GetActiveView(), restart, false);
}

// Accepts null, so a FindDocument result can be passed unchecked. It commits the current page
// only; the running flag and m_advanceDocument are left to the caller.
void CDvApp::StopAutoAdvance(CPDDocBase* document) {
    CPDDocument* file = AsFile(document);
    if (file && m_advanceDocument != 0 && static_cast<DWORD>(file->GetDocumentId()) == m_advanceDocument) {
        file->CurrentPageCommit();
    }
}

// Does not decide whether advancing should end: AutoAdvanceTick checks for the last page first.
void CDvApp::AdvanceToNextPage(CPDDocBase* document) {
    CPDDocument* file = AsFile(document);
    if (!file || m_advanceDocument == 0 || static_cast<DWORD>(file->GetDocumentId()) != m_advanceDocument) {
        return;
    }
    int count = file->GetPageCount();
    if (count <= 0) {
        return;
    }
    // The shown document turns through its view, so that the page's transition and the page
    // list follow; the high word keeps the focus where it is.
    if (file == m_activeDocument) {
        CDvFrame* frame = GetActiveFrame();
        if (CDvViewBase* view = frame ? frame->GetAttachedView() : nullptr) {
            // The low word tells the view whether to wrap, so with repeat on the parameter is
            // 0x10001. Without a frame or an attached view, control falls through to the direct
            // load below.
            view->OnEvent(kPDNavNext, (m_advance.repeat ? 1 : 0) + 0x10000);
            return;
        }
    }
    int current = file->GetCurrentPageNumber();
    // Wraps to the first page whatever the repeat setting: with 5 pages, page 2 leads to 3 and
    // page 4 to 0. A current page of -1 also leads to 0.
    file->LoadPage(current + 1 >= count || current < 0 ? 0 : current + 1, false);
}

// Can only lengthen the wait: with 3 seconds left a request for 8 gives 8, with 10 left it stays
// 10. It works on the base class, so no file document is needed.
void CDvApp::RaiseAutoAdvanceDelay(CPDDocBase* document, int seconds) {
    if (document && m_advanceDocument != 0 && static_cast<DWORD>(document->GetDocumentId()) == m_advanceDocument) {
        m_advance.remaining = std::max(m_advance.remaining, seconds);
        if (m_advanceDlg) {
            m_advanceDlg->SetSeconds(m_advance.remaining);
        }
    }
}

// The dialog object outlives its window and is used again by the next open or tick.
// m_advanceDocument is kept, which lets OpenAdvancePageDlg preselect the same document.
void CDvApp::CloseAdvancePageDlg() {
    if (m_advanceDlg && m_advanceDlg->m_hWnd) {
        DestroyWindow(m_advanceDlg->m_hWnd);
    }
    if (m_advance.running) {
        // Cleared before the host is called, so a tick that arrives during the call returns at
        // once.
        m_advance.running = false;
        CallHost(0, kAdvanceStoppedCommand, m_advanceDocument, 0);
        if (m_advanceDocument) {
            StopAutoAdvance(FindDocument(m_advanceDocument));
        }
        m_advance.remaining = m_advance.period;
    }
    if (m_advanceDlg) {
        m_advanceDlg->SetRunning(0);
        m_advanceDlg->m_remaining = m_advanceDlg->m_period;
    }
    if (m_advance.active) {
        m_advance.active = false;
        CallHost(0, kAdvanceStoppedCommand, m_advanceDocument, 0);
    }
}

// Makes the object without a window. AutoAdvanceTick relies on this to count down even when the
// dialog was never opened.
CDvAdvancePageDlg& CDvApp::MakeAdvancePageDlg() {
    if (!m_advanceDlg) {
        m_advanceDlg = {new CDvAdvancePageDlg(this), &DeleteAdvanceDialog};
    }
    return *m_advanceDlg;
}

void CDvApp::OpenAdvancePageDlg() {
    // A window that already exists is only shown again; its document list is not refilled.
    if (m_advanceDlg && m_advanceDlg->m_hWnd) {
        ShowWindow(m_advanceDlg->m_hWnd, SW_SHOW);
        return;
    }
    CDvAdvancePageDlg& dialog = MakeAdvancePageDlg();
    const bool withList = m_option0 == 1;
    dialog.SetWithList(withList);
    if (!dialog.Create(m_hostWindow)) {
        return;
    }
    m_advance.active = true;
    if (withList) {
        // Only documents with a page to turn to are offered.
        const DWORD chosen = m_advanceDocument ? m_advanceDocument
                                               : (m_activeDocument ? static_cast<DWORD>(m_activeDocument->GetDocumentId()) : 0);
        m_advance.documents.clear();
        for (CPDDocBase* document : m_documents) {
            CPDDocument* file = AsFile(document);
            if (!file || file->GetPageCount() <= 1) {
                continue;
            }
            // The index returned by the list is used for the item data and the selection, since
            // skipped documents make it differ from the position in m_documents. A negative index
            // means the entry was not added.
            const LRESULT index = dialog.AddDocument(file->GetName() ? file->GetName() : "");
            if (index < 0) {
                continue;
            }
            const DWORD id = static_cast<DWORD>(file->GetDocumentId());
            dialog.SetItemData(static_cast<int>(index), id);
            m_advance.documents.push_back(id);
            if (id == chosen) {
                dialog.Select(static_cast<int>(index));
            }
        }
    }
    ShowWindow(dialog.m_hWnd, SW_SHOW);
}

// The return value says only whether out could be filled; the answer itself is in *out. With
// m_option0 at 1 one document of two or more pages is enough, otherwise the active document must
// be such a file and not the whiteboard.
int CDvApp::GetAdvanceDocState(long* out) {
    if (!out) {
        return 0;
    }
    bool offered = false;
    if (m_twoStagePending) {
        offered = false;
    } else if (m_option0 == 1) {
        offered = m_presenter && std::any_of(m_documents.begin(), m_documents.end(), [](CPDDocBase* document) {
                      CPDDocument* file = AsFile(document);
                      return file && file->GetPageCount() > 1;
                  });
    } else {
        CPDDocument* file = AsFile(m_activeDocument);
        offered = m_presenter && file && file != m_whiteboard && file->GetPageCount() > 1;
    }
    *out = offered ? 1 : 0;
    return 1;
}

void CDvApp::AutoAdvanceTick() {
    if (!m_advance.running) {
        return;
    }
    CPDDocument* file = AsFile(m_advanceDocument ? FindDocument(m_advanceDocument) : nullptr);
    // Closing the document, or losing both the presenter role and the document's share flag, ends
    // advancing here at the next tick.
    if (!file || file == m_whiteboard || !(m_presenter || file->State().TestShareFlag(true))) {
        CloseAdvancePageDlg();
        return;
    }
    // The application's record leads; the dialog counts and reports.
    CDvAdvancePageDlg& dialog = MakeAdvancePageDlg();
    dialog.m_running = 1;
    dialog.m_document = m_advanceDocument;
    dialog.m_period = m_advance.period;
    dialog.m_remaining = m_advance.remaining;
    const bool due = dialog.Tick();
    // Copied back before the due test, so that the countdown also moves on in ticks that turn no
    // page.
    m_advance.remaining = dialog.m_remaining;
    if (!due) {
        return;
    }
    const int count = file->GetPageCount();
    const int current = file->GetCurrentPageNumber();
    // Pages count from 0: with 5 pages and no repeat, page 4 gives 5 >= 5 and ends, while page 3
    // still turns. A document of one page ends even with repeat on.
    if (count <= 1 || (!m_advance.repeat && current + 1 >= count)) {
        // The last page stays: advancing ends, the dialog stays up stopped.
        m_advance.running = false;
        m_advance.remaining = m_advance.period;
        dialog.SetRunning(0);
        dialog.SetSeconds(m_advance.period);
        if (dialog.m_hWnd) {
            SetDlgItemTextA(dialog.m_hWnd, CDvAdvancePageDlg::kStart,
                            PDSkin::LoadText(PDSkin::ResourceModule(), CDvAdvancePageDlg::kStartText).c_str());
        }
        // The next three calls use the id in m_advanceDocument, so SetAdvanceDocument(0) has to
        // come last; StopAutoAdvance would otherwise do nothing and the other two would report
        // document 0.
        StopAutoAdvance(file);
        CallHost(0, kAdvanceStoppedCommand, m_advanceDocument, 0);
        ShareAdvanceState(0, m_advance.period, 0);
        SetAdvanceDocument(0);
        return;
    }
    AdvanceToNextPage(file);
    UpdateAutoAdvance(file, 0, 0);
}

// The old list is dropped before parsing, so a failed parse leaves no known files rather than the
// previous ones.
bool CDvApp::SetKnownDocumentFiles(const BYTE* data, DWORD length) {
    m_knownFiles.clear();
    std::vector<std::string> paths;
    if (!PDParseKnownFiles(data, length, kDvKnownPathMax, paths)) {
        return false;
    }
    for (std::string& path : paths) {
        CDvKnownFile file;
        file.path = std::move(path);
        m_knownFiles.push_back(std::move(file));
    }
    return true;
}

// Tries the files in list order and stops at the first that both matches and opens; a failed open
// moves on to the next. Each file serves one received document at most, because success marks it
// used.
bool CDvApp::FindLocalDocumentFile(const CPDFileHeader& received, DWORD value) {
    for (CDvKnownFile& known : m_knownFiles) {
        if (known.used) {
            continue;
        }
        CPDFileReader reader;
        if (!reader.Open(known.path.c_str())) {
            continue;
        }
        CPDFileHeader header;
        bool same = header.ReadNoBlock(reader) && SameDocumentFile(header, received);
        // The header reader is closed before the same path is opened as a document.
        reader.Close();
        if (!same) {
            continue;
        }
        CPDDocument* document = nullptr;
        CDvOpenRequest request;
        request.path = known.path.c_str();
        request.out = &document;
        request.kind = kKindGivenId;
        request.parameter = value;
        if (OpenDocumentFile(request) != 1 || !document) {
            continue;
        }
        // The document now goes under the received id, so its path to the local file is emptied.
        // Recording the id in m_receivedObjects makes IsKnownObject answer true for it from now
        // on.
        document->m_path[0] = '\0';
        document->m_changed = 1;
        document->m_nameNeeded = 1;
        m_receivedObjects.push_back(value);
        known.used = true;
        return true;
    }
    return false;
}

bool CDvApp::IsKnownObject(DWORD value) const {
    return std::find(m_receivedObjects.begin(), m_receivedObjects.end(), value) != m_receivedObjects.end();
}

IDvDocumentServices& CDvApp::GetDocumentServices() {
    if (!m_services) {
        m_services = std::make_unique<CDvDocumentServices>(*this);
    }
    return *m_services;
}

// A null component changes nothing. The pointer is kept in m_playback without taking ownership
// here.
bool CDvApp::InitializePlayback(IDvPlaybackComponent* component) {
    if (!component) {
        return false;
    }
    m_playback = component;
    m_playbackOn = 1;
    m_playbackCounter = 0;
    m_playbackSecond = 1;
    // A replayed meeting: the sharing view only fetches blocks and takes the component's
    // node controller.
    if (CDvRemoteView* view = GetRemoteView()) {
        view->SetPlayback(true);
    }
    // Attach comes last, so the playback state and the sharing view are already set when the
    // component receives the services and can start calling them.
    component->Attach(&GetDocumentServices());
    return true;
}

// Gives false when the module has no application yet, as well as for a null component.
bool PDRVP2Initialize(IDvPlaybackComponent* component) {
    CDvApp* app = PDGetDvApp();
    return app && app->InitializePlayback(component);
}

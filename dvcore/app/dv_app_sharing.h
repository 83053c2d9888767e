// What received sharing messages ask of the application: documents made, switched, renamed
// and ordered, the timed advance, the presenter's pointer, page commands and remote objects.
#pragma once

#include "../share/remote_view.h"

class CDvApp;

class CDvAppSharingHost : public IDvSharingHost {
public:
    explicit CDvAppSharingHost(CDvApp* app) : m_app(app) {}
    bool SwitchToDocument(DWORD id, bool report) override;
    bool ClearDocument(DWORD id) override;
    void PrintDocument() override;
    void SetApplicationState(int state) override;
    CPDDocBase* GetActiveDocument() override;
    std::vector<CPDDocBase*> GetOpenDocuments() override;
    void RaiseEvent(int code, int param) override;
    bool MayChangePrivileges() override;
    CPDDocument* CreateDocument(DWORD value, bool awaited) override;
    void DocumentArrived(CPDDocument* document) override;
    void ReportDocumentState(DWORD documentId) override;
    void ApplyDocumentTitles(const std::vector<DWORD>& documents) override;
    void SetAutoAdvance(DWORD documentId, bool running, WORD setting1, DWORD setting2) override;
    void SyncRemotePointer(DWORD documentId, DWORD page, int x, int y, bool move) override;
    void OnPageCommand(CPDDocument* document, const CPDPageCommandPdu& message, bool fromHost) override;
    void OnRemoteObject(CPDDocument* document, const CPDObjectPdu& message, bool fromHost) override;
    bool OpenLocalCopy(const CPDFileHeader& header, DWORD value) override;
    void RenameDocument(DWORD id, const char* name) override;
    void HandleEvent(int code, int param) override;
    // A received show start or end, run by the page view of the active document.
    void FollowShow(bool start);
    int GetDocumentPosition(CPDDocBase* document) override;
    bool MayFollowPage(CPDDocument* document) override;
    void RefreshAutoAdvance(CPDDocument* document) override;
    bool GetViewMove(int param, CDvViewMove* out) override;
    void InvalidateMainView() override;
    bool IsKnownObject(DWORD id) override;
    bool IsImportStagePending() override;
    void NotifyActiveDocumentState() override;
    bool IsWaitingToBeShown(CPDDocBase* document) override;

private:
    CDvApp* m_app;
};

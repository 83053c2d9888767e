// The services through which the sharing layer and the recording-playback component act
// on the application's documents by id. The order of the operations is the interface's.
#pragma once

#include <windows.h>

class CPDArchive;
class IArmNodeController;

class IDvDocumentServices {
public:
    virtual ~IDvDocumentServices() = default;
    virtual void SetNodeController(IArmNodeController* controller) = 0;
    virtual int CallNodeController(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
    virtual bool HasDocument(DWORD id) = 0;
    virtual bool HasPageEntry(DWORD id, int page) = 0;
    virtual bool HasPageOffset(DWORD id, int page) = 0;
    virtual bool SwitchDocument(DWORD id, int flag) = 0;
    virtual bool ShowPage(DWORD id, int page, int flag) = 0;
    virtual int GetActiveDocumentId() = 0;
    virtual int GetCurrentPageIndex(DWORD id) = 0;
    virtual bool RemoveRemoteObjects(DWORD id, DWORD target) = 0;
    virtual bool ClearPage(DWORD id, int page) = 0;
    virtual bool ResetDocuments() = 0;
    virtual bool SetFitMode(DWORD id, int mode) = 0;
    virtual int Query() = 0;
    virtual int GetCurrentPageIndex2(DWORD id) = 0;
    virtual int SendQuickStartControl(int value) = 0;
    virtual int WritePagePdu(CPDArchive* archive, const void* data, int length, WORD key, int kind) = 0;
    virtual bool SetDocumentValue(DWORD id, DWORD value) = 0;
};

// The recording-playback component's side: it is handed the services on attach.
class IDvPlaybackComponent {
public:
    virtual ~IDvPlaybackComponent() = default;
    virtual void Attach(IDvDocumentServices* services) = 0;
};

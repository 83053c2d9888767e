// What the sharing layer reaches of the application beyond what the documents do: the
// presenter role and the documents it holds. The application is made above the sharing
// layer and implements it.
#pragma once

#include <windows.h>

#include <vector>

#include "../document/app_site.h"

class CPDDocBase;

class IDvSharingApp : public IPDDocumentApp {
public:
    // The local user presents.
    virtual bool IsLocalPresenter() const = 0;
    // The local user is a panelist, neither presenter nor host.
    virtual bool IsPanelistOnly() const = 0;
    // The documents of the tab list, in the order the user gave them: their count, and the
    // id at a place (0 out of range).
    virtual int GetTitleCount() const = 0;
    virtual DWORD GetTitleDocumentAt(int index) const = 0;
    // The timed advance the presenter last set, for the participants: false when none.
    virtual bool GetAdvanceToShare(DWORD& documentId, bool& running, WORD& seconds, BYTE& flag) const = 0;
    // The whiteboard, the quick-start document or a document of the tab list; null when none.
    virtual CPDDocBase* FindDocument(DWORD id) const = 0;
    virtual CPDDocBase* GetWhiteboard() const = 0;
    // The documents of the tab list; the whiteboard is held apart.
    virtual const std::vector<CPDDocBase*>& GetDocuments() const = 0;

protected:
    ~IDvSharingApp() = default;
};

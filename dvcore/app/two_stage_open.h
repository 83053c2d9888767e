// The host's two-stage open: a viewer document opened for a limited time with automatic
// advance and narrowed privileges, ended by the second stage.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CDvApp;
class CDvAppContext;

// The host's request record of the first stage.
struct CDvTwoStageRequest {
    // Bit 0: advance at once; bit 1: repeat after the last page.
    DWORD flags;
    WORD seconds;
    const char* path;
    DWORD openValue;
};

class CDvTwoStageOpen {
public:
    // False when the first stage ran already.
    bool RunFirstStage(CDvApp& app, const CDvTwoStageRequest& request);
    // False when the second stage ran already; mode 0 answers true and does nothing, mode 2
    // closes the opened documents.
    bool RunSecondStage(CDvApp& app, int mode);
    // The old and new name of a file renamed at the end of the first stage.
    void SetRename(const std::string& from, const std::string& to) {
        m_renameFrom = from;
        m_renameTo = to;
    }

    bool IsFirstDone() const { return m_firstDone; }
    bool IsSecondDone() const { return m_secondDone; }
    bool IsOpening() const { return m_opening; }
    const std::vector<DWORD>& GetOpenedDocuments() const { return m_opened; }
    int GetSeconds() const { return m_seconds; }

private:
    bool m_firstDone = false;
    bool m_secondDone = false;
    bool m_openedDocument = false;
    bool m_opening = false;
    bool m_advanceNow = false;
    bool m_repeat = false;
    bool m_attendeePrivileges = false;
    int m_seconds = 20;
    std::string m_renameFrom;
    std::string m_renameTo;
    std::vector<DWORD> m_opened;
    // The session's context, kept aside from the first stage to the second.
    CDvAppContext* m_savedContext = nullptr;
};

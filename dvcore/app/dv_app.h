// The application object as the document model sees it: the settings that documents read
// and the calls they make into the application. The windows behind the calls come with
// the application itself; until then every call is a no-op that a test can override.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstring>

#include "../model/module_globals.h"
#include "../model/pd_base.h"

class CPDDocBase;

// Application events the document sends.
inline constexpr int kDvEventFitChanged = 10139;
inline constexpr int kDvEventDocumentKind = 10327;
// Server-side recording status in which pages are read without their bodies.
inline constexpr int kDvRecordingHeadersOnly = 1;
// The add-in mode value while the viewer runs inside the presentation program.
inline constexpr int kDvAddInMode = 123789;

class CDvApp : public CPDBase {
public:
    CDvApp() {
        PDSetDvApp(this);
        PDAddInstance();
    }
    ~CDvApp() override {
        if (PDGetDvApp() == this) {
            PDSetDvApp(nullptr);
        }
        PDReleaseInstance();
    }
    CDvApp(const CDvApp&) = delete;
    CDvApp& operator=(const CDvApp&) = delete;

    virtual void SendHostMessage(const char*, int) {}
    virtual bool ImportWmfFile(const char*) { return false; }
    virtual bool ImportEmfFile(const char*) { return false; }
    virtual bool IsWhiteboardDocument(CPDDocBase*) { return false; }
    // The main frame's load-progress report.
    virtual void PostLoadProgress(int, int, int) {}

    // True for PPTX, PPSX, PPTM, PPSM and POTX with or without a leading dot; upper-cases
    // its argument in place.
    static bool IsOpenXmlPresentationExt(char* type) {
        if (!type) {
            return false;
        }
        for (char* c = type; *c; ++c) {
            *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        const char* name = type[0] == '.' ? type + 1 : type;
        for (const char* known : {"PPTX", "PPSX", "PPTM", "PPSM", "POTX"}) {
            if (std::strcmp(name, known) == 0) {
                return true;
            }
        }
        return false;
    }

    int m_serverSideRecordingStatus = 0;
    BYTE m_backgroundSave = 0;
    BYTE m_skipSaveOptions = 0;
    int m_addInMode = 0;
    int m_viewMode = 0;
    int m_firstSave = 1;
};

// Print capture: the hook module that sends printed jobs to the host window, and the job
// steps that turn them into documents.
#include <string>

#include "../document/document.h"
#include "../model/log.h"
#include "../model/module_globals.h"
#include "dv_app.h"
#include "host_services.h"
#include "view_base.h"

namespace {
// Installs the capture module's hook for an application and carries each printed job from a
// document-start command through its page commands to an end, abort or close. HandlePrintCapture
// finds the job's document by job number in m_captureJobs, so the start has to come first: it
// creates the document, records it under the job and makes it active. The module handle and the
// install count are shared by the process, while m_captureInstalled belongs to one application.
// When the hook is taken down, EndPrintCapturerHook has to run before RemovePrintCapturer, which
// clears the flag and may unload the module the former calls into.
constexpr char kCaptureModule[] = "mbpcapnt.dll";
// The on-demand section that brings the capture module.
constexpr char kCaptureSection[] = "PD_mbpcapnt";

enum CaptureCommand : int {
    kJobClosed = 9,
    kDocumentStart = 10,
    kDocumentEnd = 11,
    kEmfPage = 12,
    kAborted = 13,
    kDibPage = 14,
    kXmfPage = 15,
    kImporterHeader = 20,
};

// Views hear of a page added with {document id, page}.
constexpr int kEventPageAddedPrintCapture = 10014;

// The capture module is shared by every application of the process.
HMODULE g_captureModule = nullptr;
// How many applications hold the module; m_captureInstalled lets each one count once, and the
// handle stays valid until the count returns to zero.
int g_captureCount = 0;

using CaptureCall = void (*)();
using SymbolCall = void (*)(DWORD_PTR, DWORD_PTR);

template <typename Function>
Function CaptureExport(const char* name) {
    // Null both when the module is not loaded and when it lacks the export, so callers test the
    // result before calling. The signature is not checked: Function must match the export.
    return g_captureModule
               ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(g_captureModule, name)))
               : nullptr;
}

}  // namespace

// True means this application holds a share of the module, also on a repeated call, which changes
// nothing. A failed load returns before the count and the flag change, so a later call can try
// again.
bool CDvApp::InstallPrintCapturer(DWORD_PTR a, DWORD_PTR b) {
    PDDebugInfo("InstallPrintCapturer cInst=%d, hInst=%p, bInstalled=%x", g_captureCount,
                static_cast<void*>(g_captureModule), m_captureInstalled);
    if (m_captureInstalled) {
        return true;
    }
    if (!g_captureModule) {
        // The section has to be ensured before LoadLibraryA, which expects the file it brings in
        // the module folder.
        GetHostServices().modules.EnsureSection(kCaptureSection, OnDemandEnabled());
        PDDebugInfo("Load print driver");
        g_captureModule = LoadLibraryA((GetModuleFolder() + kCaptureModule).c_str());
        if (!g_captureModule) {
            return false;
        }
    }
    // The two values are handed over before capturing starts. A module that lacks either export
    // still counts as installed.
    if (auto symbol = CaptureExport<SymbolCall>("SetSymbol")) {
        symbol(a, b);
    }
    if (auto start = CaptureExport<CaptureCall>("StartPrintCap")) {
        start();
    }
    ++g_captureCount;
    m_captureInstalled = 1;
    return true;
}

// Stops the hook but leaves the module loaded and the count unchanged. With two applications
// installed the count is 2 and nothing happens, since the other one still needs the hook; the last
// one, at count 1, stops the import component first and then the capture.
void CDvApp::EndPrintCapturerHook() {
    PDDebugInfo("EndPrintCapturerHook cInst=%d, hInst=%p, bInstalled=%x", g_captureCount,
                static_cast<void*>(g_captureModule), m_captureInstalled);
    if (!m_captureInstalled || g_captureCount != 1 || !g_captureModule) {
        return;
    }
    PDDebugInfo("Do EndPrintCapturerHook");
    if (m_importComponent) {
        m_importComponent->Stop(m_hostWindow);
    }
    PDDebugInfo("Call print capture module to stop hooking");
    if (auto stop = CaptureExport<CaptureCall>("StopPrintCap")) {
        stop();
    }
}

void CDvApp::RemovePrintCapturer() {
    PDDebugInfo("RemovePrintCapturer cInst=%d, hInst=%p, bInstalled=%x", g_captureCount,
                static_cast<void*>(g_captureModule), m_captureInstalled);
    if (!m_captureInstalled) {
        return;
    }
    m_captureInstalled = 0;
    // The comparison sees the count before the decrement: from 2 it drops to 1 and the module
    // stays, from 1 it drops to 0 and the module is freed. Clearing the handle makes the next
    // install load it again.
    if (g_captureCount-- == 1 && g_captureModule) {
        PDDebugInfo("Remove print capture");
        FreeLibrary(g_captureModule);
        g_captureModule = nullptr;
    }
}

// The global qualifier inside is needed: a plain EndMenu() would find this method and recurse
// without end.
void CDvApp::EndMenu() {
    PDDebugInfo("In CDvApp::EndMenu");
    PDDebugInfo("Call EndMenu in NT");
    ::EndMenu();
}

CPDDocBase* CDvApp::FindCaptureDocument(DWORD job) const {
    for (const auto& [id, document] : m_captureJobs) {
        if (id == job) {
            return document;
        }
    }
    return nullptr;
}

void CDvApp::HandlePrintCapture(int command, DWORD job, const void* data, DWORD size) {
    // Looked up before any case runs, so the pointer is still usable after forget() has dropped
    // the job's entry; forget() does not delete the document. Null for a job with no entry.
    auto* document = dynamic_cast<CPDDocument*>(FindCaptureDocument(job));
    auto forget = [&] { std::erase_if(m_captureJobs, [&](const auto& entry) { return entry.first == job; }); };
    IDvImportComponent* component = CreateImportComponent();
    IDvImportSelfDrive* drive = component ? component->GetSelfDrive() : nullptr;
    IDvImportStatus* status = component ? component->GetStatus() : nullptr;
    // A drive can exist without being active, so the cases test drive and selfDrive separately.
    const bool selfDrive = drive && drive->IsActive();
    // A job of the append mode that has not started a document goes into the append document.
    const bool ownDocument = !m_appendMode || m_appendStarted;
    switch (command) {
    case kDocumentStart: {
        if (status) {
            status->SetState(2);
        }
        // Returns before a document is created or recorded for this start; the routed event is all
        // that follows.
        if (PDIsRemotePrinting() && !m_remotePrintingEnabled) {
            RouteEvent(kDvEventRemotePrintingStart, 0);
            return;
        }
        if (!ownDocument) {
            break;
        }
        PDDebugInfo(selfDrive ? "On self drive print doc start" : "On print doc start");
        // Named after the printed file, with the titles its component gave, but without a
        // path: a save asks where to, and never writes over the file that was printed.
        CPDDocument* created = CreateNamedDocument("", false, nullptr, nullptr, false, 0, true);
        if (!created) {
            break;
        }
        // Opens the load that EndLoad closes once the job is over; the pages arrive in between, in
        // separate calls.
        created->BeginLoad();
        m_captureJobs.emplace_back(job, created);
        // The views show the job's document: every query and command of the host acts on it.
        SetActiveDocument(created);
        if (component) {
            component->OnAppDocumentStart();
        }
        if (drive) {
            drive->DocumentStart(job);
        }
        if (component) {
            component->DocumentStart(job);
        }
        break;
    }
    case kEmfPage:
    case kDibPage:
    case kXmfPage: {
        static const char* const kSelfDriven[] = {"On self drive import EMF page", "On self drive import DIB page",
                                                  "On self drive import XMF page"};
        static const char* const kPlain[] = {"On import EMF page", "On import DIB page", "On import XMF page"};
        const int kind = command == kEmfPage ? 0 : command == kDibPage ? 1 : 2;
        if (selfDrive) {
            PDDebugInfo("%s", kSelfDriven[kind]);
        } else {
            PDDebugInfo("%s", kPlain[kind]);
            if (drive) {
                drive->Page(job);
            }
        }
        // Printed metafiles and bitmaps become picture pages of the job's document; a
        // spreadsheet's further jobs add theirs to the document of its first one.
        if (command == kEmfPage) {
            if (ownDocument) {
                if (document) {
                    AddEmfPage(document, static_cast<const BYTE*>(data), size, nullptr);
                }
            } else if (auto* target = dynamic_cast<CPDDocument*>(FindDocument(m_appendDocument))) {
                AddEmfPage(target, static_cast<const BYTE*>(data), size, nullptr);
                target->CollectDocumentFonts();
            }
        } else if (document && command == kDibPage) {
            AddDibPage(document, static_cast<const BYTE*>(data), size, nullptr);
        }
        // Only a count of exactly 1 sends the event: the first page of the active document
        // triggers it, a second page makes the count 2 and does not.
        if (GetPageCount(m_activeDocument) == 1) {
            RouteEvent(kDvEventFitChanged, 0);
        }
        break;
    }
    case kDocumentEnd:
        if (component) {
            component->DocumentEnd();
        }
        if (status) {
            status->SetState(0);
        }
        if (ownDocument) {
            if (selfDrive) {
                PDDebugInfo("On self drive print doc end");
                if (document) {
                    document->EndLoad();
                }
            } else {
                PDDebugInfo("On print doc end");
                if (component) {
                    component->OnAppDocumentEnd();
                }
                if (drive) {
                    drive->DocumentEnd(job);
                }
                if (document) {
                    // A job that brought no pages gets one blank page, and this has to happen
                    // before EndLoad closes the load.
                    if (document->GetPageCount() <= 0 && document->NewPage()) {
                        document->SaveWorkingPage();
                        document->NotifyViews(nullptr, kEventPageAddedPrintCapture, 0);
                    }
                    document->EndLoad();
                }
            }
        }
        if (component) {
            component->JobDone(job);
        }
        forget();
        // In append mode with m_appendStarted at 1, the first job owns a document: its id is
        // stored here and the flag drops to 0. For the next job ownDocument is then false, so it
        // creates no document and its EMF pages go to the stored id. That job's own document is
        // null, which leaves the id in place for further jobs.
        if (m_appendMode) {
            m_appendStarted = 0;
            if (document) {
                m_appendDocument = static_cast<DWORD>(document->GetDocumentId());
            }
        }
        if (component) {
            component->EndOfBatch();
        }
        if (PDIsRemotePrinting()) {
            RouteEvent(kDvEventCapturePrinter, 0);
        }
        break;
    case kAborted:
        if (status) {
            status->SetState(0);
        }
        PDDebugInfo("On print doc abort");
        if (component) {
            component->OnAppDocumentEnd();
        }
        if (drive) {
            drive->DocumentEnd(job);
        }
        if (document) {
            if (PDIsRemotePrinting()) {
                RouteEvent(kDvEventCapturePrinter, 0);
            } else {
                document->EndLoad();
            }
        }
        if (component) {
            component->JobDone(job);
        }
        forget();
        break;
    case kImporterHeader:
        OpenImporterHeader(data, size);
        break;
    case kJobClosed:
        // A job that already ended has lost its entry, so document is null here and EndLoad is not
        // run a second time; JobDone is still reported.
        forget();
        if (document) {
            document->EndLoad();
        }
        if (component) {
            component->JobDone(job);
        }
        PDDebugInfo("On print job close");
        break;
    default:
        break;
    }
}

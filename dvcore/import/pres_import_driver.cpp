// The import driver and its slide loop: one page per slide under the progress dialog, timed,
// cancellable, and guarded so that a failure inside the conversion ends in a report.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/file_header.h"
#include "../model/image_module.h"
#include "../model/memory.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "../model/property_window.h"
#include "picture_page.h"
#include "pres_importer.h"
#include "pres_progress.h"
#include "win32/codepage.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/sysinfo.h"
#include "win32/time.h"
#include "win32/user_clipboard.h"
#include "win32/user_window.h"

namespace {

// Set by the slide loop and read by the report and the two accessors below. Being static, they
// still tell where the import stood after an exception has unwound the loop.
int g_reportSlideCount = 0;
int g_reportCurrentSlide = 0;

// Includes the terminating zero, so a report carries at most 4095 characters.
constexpr int kDriverReportSize = 4096;
constexpr int kDriverTitleBytes = 256;
constexpr UINT kDriverReportFlags = 0x11030;
constexpr char kDriverReportCaption[] = "Orvane KVF Loader";
constexpr char kDriverModuleName[] = "DVCORE.DLL";
constexpr BYTE kDriverNoAnimationFlag = 4;
constexpr UINT kDriverHebrewCodePage = 1255;

// The attribute makes the compiler check the arguments against the format: the format is parameter
// 2 and the values start at 3.
void driverAppend(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void driverAppend(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf answers the length the text would have had. A line that wanted 600 characters is
    // therefore added as the 511 that fit, and a negative answer adds nothing.
    if (n > 0) out.append(line, static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
}

// True while the host itself reports an import. The driver then shows no progress dialog of its
// own and converts one slide at most.
bool driverIsImporting() {
    IPDImportHost* host = PDGetImportHost();
    return host && host->IsImporting();
}

// The title as the page list keeps it: tabs become spaces; Hebrew or Arabic letters choose code
// page 1255; a conversion that starts "??" or "? ?" lost its letters and gives no title.
std::string driverPageTitle(const WCHAR* title) {
    if (!title) return {};
    std::u16string text(title);
    if (text.empty()) return {};
    UINT codePage = CP_ACP;
    for (char16_t& c : text) {
        // PowerPoint marks a line break inside a title with a vertical tab, so that becomes a
        // space too.
        if (c == u'\t' || c == u'\v') c = u' ';
        // A single such letter switches the code page for the whole title.
        if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF)) codePage = kDriverHebrewCodePage;
    }
    char bytes[kDriverTitleBytes + 1] = {};
    // The length includes the terminator, so the result is a closed string. A title that needs
    // more than 256 bytes with its terminator makes the call answer 0 and is dropped, not cut
    // short.
    int made = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()) + 1, bytes,
                                   kDriverTitleBytes, nullptr, nullptr);
    if (made <= 0) bytes[0] = 0;
    bytes[kDriverTitleBytes] = 0;
    if (bytes[0] == '?' && (bytes[1] == '?' || (bytes[1] == ' ' && bytes[2] == '?'))) bytes[0] = 0;
    return bytes;
}

// The module the picture modules sit beside: the host's when it named one, else the one holding
// this code.
HMODULE driverViewerModule() {
    if (HMODULE host = PDGetModuleInstance()) return host;
    HMODULE own = nullptr;
    // Finds the module by an address inside it. The reference count is left alone, so the handle
    // must not be freed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&driverViewerModule), &own);
    return own;
}

// Imported pictures are packed and drawn through the picture modules. A host that never loaded
// them would get pages whose pictures draw as nothing, so the import loads them itself and,
// when one cannot be loaded, says so and imports nothing.
bool driverLoadPictureModules() {
    HMODULE viewer = driverViewerModule();
    // The answer is 0 when all are loaded, otherwise a number from 1 that picks the name from the
    // table below.
    const int missing = PDInitImageLibraries(viewer);
    if (missing == 0) return true;
    static const char* const names[] = {"MBPACK", "MBJPEG60", "MBPNG12"};
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(viewer, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; the message then goes out with an empty
    // path.
    if (length == 0 || length >= MAX_PATH) path[0] = 0;
    std::string text;
    driverAppend(text, "The picture module %s could not be loaded from the folder of %s; the presentation is not "
                 "imported.\r\n", missing >= 1 && missing <= 3 ? names[missing - 1] : "?", path);
    OutputDebugStringA(text.c_str());
    PDMessageBoxEx(text.c_str(), kDriverReportCaption, kDriverReportFlags);
    return false;
}

}  // namespace

int PPTReportSlideCount() { return g_reportSlideCount; }
int PPTReportCurrentSlide() { return g_reportCurrentSlide; }

void GetWindowsVersionText(char* out, size_t size) {
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the structure's size is filled in beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    if (!out || size == 0) return;
    // Cleared first, so a failed query leaves an empty text that the report can still print.
    out[0] = 0;
    if (!GetVersionExA(&info)) return;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // The order of the tests matters: 5.0 is taken out first, then 5.1 and everything above
        // get the XP line, and what is left, such as 4.0, is printed with its numbers.
        if (info.dwMajorVersion == 5 && info.dwMinorVersion == 0)
            std::snprintf(out, size, "Windows 2000 %s", info.szCSDVersion);
        else if (info.dwMajorVersion >= 5)
            std::snprintf(out, size, "Windows XP %s", info.szCSDVersion);
        else
            std::snprintf(out, size, "Windows NT %lu.%lu %s", static_cast<unsigned long>(info.dwMajorVersion),
                          static_cast<unsigned long>(info.dwMinorVersion), info.szCSDVersion);
    } else {
        std::snprintf(out, size, "Windows 9x %lu.%lu %s", static_cast<unsigned long>(info.dwMajorVersion),
                      static_cast<unsigned long>(info.dwMinorVersion), info.szCSDVersion);
    }
}

// The link time stamp of the viewer module's file header; 0 when the module is not loaded or is
// no such file, 1 when its file cannot be read.
DWORD GetModuleTimeStamp() {
    // GetModuleHandleA adds no reference, so there is nothing to release on the way out.
    HMODULE module = GetModuleHandleA(kDriverModuleName);
    if (!module) return 0;
    char path[MAX_PATH] = {};
    if (!GetModuleFileNameA(module, path, MAX_PATH)) return 1;
    FILE* file = std::fopen(path, "rb");
    if (!file) return 1;
    unsigned char head[512] = {};
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // 0x40 bytes are needed to reach the offset at 0x3C, which leads to the PE header and is
    // stored low byte first.
    if (got < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
    DWORD at = static_cast<DWORD>(head[0x3C]) | static_cast<DWORD>(head[0x3D]) << 8 |
               static_cast<DWORD>(head[0x3E]) << 16 | static_cast<DWORD>(head[0x3F]) << 24;
    // Twelve bytes must be present from `at`: the signature, machine and section count take eight
    // and the stamp four. With a full read of 512 the header may start at 500 at the latest. `got`
    // is at least 0x40 here, so the subtraction cannot wrap.
    if (at > got - 12 || std::memcmp(head + at, "PE\0\0", 4) != 0) return 0;
    const unsigned char* stamp = head + at + 8;
    return static_cast<DWORD>(stamp[0]) | static_cast<DWORD>(stamp[1]) << 8 | static_cast<DWORD>(stamp[2]) << 16 |
           static_cast<DWORD>(stamp[3]) << 24;
}

// Our modules carry no version resource: the text stays empty.
void GetModuleFileVersion(char* out) {
    if (out) out[0] = 0;
}

// The report's fixed lines; `failure` names what was caught. Answers 1.
int BuildCrashReport(const char* failure, char** report, const char* path, int version) {
    *report = nullptr;
    // Collects the text in a string and copies it to a PDAlloc block that the caller must release
    // with PDFree. The answer is 1 even when no block could be had, so callers have to test the
    // report pointer instead.
    std::string text = "KVF loader encountered a fatal exception. Please send the following information to "
                       "Orvane Technical Support.\r\n";
    driverAppend(text, "PowerPoint Version:%d, file:%s\r\n", version, path ? path : "");
    driverAppend(text, "Number of slides:%d, current slide:%d\r\n", g_reportSlideCount, g_reportCurrentSlide);
    char windows[256];
    GetWindowsVersionText(windows, sizeof windows);
    driverAppend(text, "%s\r\n", windows);
    char fileVersion[64];
    GetModuleFileVersion(fileVersion);
    HMODULE module = GetModuleHandleA(kDriverModuleName);
    driverAppend(text, "DVCORE Base Address:%08x Time Stamp:%08x Version:%s\r\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)),
                 static_cast<unsigned>(GetModuleTimeStamp()), fileVersion);
    // Placed last, so if the report has to be cut, the failure text loses its end and the fixed
    // lines above survive.
    if (failure) driverAppend(text, "Exception information:\r\n%s", failure);
    auto* block = static_cast<char*>(PDAlloc(kDriverReportSize));
    if (!block) return 1;
    size_t n = text.size() < kDriverReportSize - 1 ? text.size() : kDriverReportSize - 1;
    std::memcpy(block, text.data(), n);
    block[n] = 0;
    *report = block;
    return 1;
}

// Loads the picture modules, opens the file, runs the slide loop under the guard and then undoes
// what it set up. A failed step clears `success` instead of returning, so that the cleanup at the
// end is still reached; only the module check returns early, before anything needs undoing.
bool CPPTImporter::ImportPresentation(const char* path, CPDDocument* document, BYTE flag) {
    if (!driverLoadPictureModules()) return false;
    int success = 1;
    HWND props = PDGetPropertyWindow();
    // Marks the property window as importing for the whole run. It is removed on the common way
    // out.
    if (props) SetPropA(props, kPPTImportingProp, reinterpret_cast<HANDLE>(1));
    // When the automation opens the presentation itself, nothing is opened here.
    if (!m_automation.OpensByAutomation() && !OpenPresentationFile(path, false, false)) success = 0;
    bool progress = false;
    if (success) {
        ReadImportSwitches();
        if (!driverIsImporting()) {
            StartProgressThread(this);
            // Remembers that this call started the thread, so that the matching stop is made only
            // then.
            progress = true;
            char name[256] = {};
            std::snprintf(name, sizeof name, "%s", path ? path : "");
            SendProgressFileName(this, name);
        }
    }
    // Taken after opening the file, so the time reported covers the slides alone. The unsigned
    // subtraction stays right when the tick count wraps once.
    DWORD start = GetTickCount();
    // The guard: an exception or a lost link to the program ends the loop with a report; the
    // pages made so far stay, and the import answers false.
    std::string failure;
    // Cleared before the loop so that a link lost in an earlier import is not blamed on this one.
    CPPTAutomation::ClearTransportLost();
    try {
        if (success && !ImportSlides(document, flag)) success = 0;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    // A lost link raises no exception by itself, so it is asked for separately. The text of a
    // caught exception takes precedence.
    if (failure.empty() && CPPTAutomation::TransportLost()) failure = "the presentation program stopped answering";
    if (!failure.empty()) {
        char* report = nullptr;
        BuildCrashReport(failure.c_str(), &report, path, m_automation.InstalledVersion());
        if (report) {
            PDMessageBoxEx(report, kDriverReportCaption, kDriverReportFlags);
            PDFree(report);
        }
        success = 0;
    }
    if (success) {
        char line[96];
        std::snprintf(line, sizeof line, "Cost %d seconds to convert this presentation file\r\n",
                      static_cast<int>((GetTickCount() - start) / 1000));
        OutputDebugStringA(line);
    }
    // Done after success and failure alike, and whatever the clipboard held is gone afterwards.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    if (progress) StopProgressThread(this);
    // Read after the progress dialog has been stopped, so a cancel during the last slide still
    // makes the import answer false.
    if (m_cancel.load()) success = 0;
    if (props) {
        RemovePropA(props, kPPTImportingProp);
        RemovePropA(props, kPPTImportingProgressProp);
    }
    return success != 0;
}

// Prepares masters, slide ids and file header, then turns one slide after another into a saved
// page. The first slide that fails or a cancel ends the loop with false; a presentation without
// slides answers true.
bool CPPTImporter::ImportSlides(CPDDocument* document, BYTE flag) {
    int result = 1;
    m_cancel.store(0);
    m_classifierFlag = 0;
    if (!m_automation.GetSlides()) return false;
    GetUiLanguage();
    if (m_animationImport) LoadPointFile();
    // From version 10 on, masters are imported slide by slide inside the loop. Older versions have
    // their slide master fetched and imported once, here.
    if (m_automation.InstalledVersion() >= 10) {
        m_hasTitleMaster = 0;
        FreeDesigns();
    } else {
        LONG hasTitleMaster = m_automation.PresentationHasTitleMaster();
        // Automation answers -1 for true; 1 is accepted as well, and anything else counts as no
        // title master.
        m_hasTitleMaster = hasTitleMaster == -1 || hasTitleMaster == 1 ? 1 : 0;
        IDispatch* master = nullptr;
        m_automation.GetMasterByName("SlideMaster", &master);
        // A master held from before is released before the new reference replaces it. The new one
        // is released at the end of this function.
        if (m_slideMaster) m_slideMaster->Release();
        m_slideMaster = master;
        ImportSlideMaster(m_slideMaster, document);
        m_schemes[2] = m_schemes[1];
        m_schemes[3] = m_schemes[1];
    }
    m_showComments = m_automation.GetDisplayComments();
    int count = m_automation.GetSlidesCount();
    if (count < 0) count = 0;
    // An import run by the host takes the first slide only.
    if (driverIsImporting() && count > 1) count = 1;
    SetProgressRange(this, count);
    LONG firstSlideNumber = m_automation.GetPageSetupFirstSlideNumber();
    g_reportSlideCount = count;
    delete[] m_slideIds;
    m_slideIds = new (std::nothrow) LONG[static_cast<size_t>(count) + 1];
    // If the array could not be allocated the count is 0: the id loop is skipped and the slides
    // are still converted, without ids.
    m_slideIdCount = m_slideIds ? count : 0;
    for (int i = 1; i <= m_slideIdCount; ++i) {
        // Slides count from 1, the array from 0. An id that cannot be fetched stays -1.
        m_slideIds[i - 1] = -1;
        if (m_automation.CallRange(i) && m_automation.SlideRange())
            m_slideIds[i - 1] = CPPTAutomation::GetSlideID(m_automation.SlideRange());
    }
    if (document) document->ResetPageShownFlags();
    if (CPDFileHeader* header = document ? document->GetFileHeader() : nullptr) {
        // Sets the flag only on a clear 0; other answers leave the header's flags as they are.
        if (m_automation.GetShowWithAnimation() == 0) header->m_flags |= kDriverNoAnimationFlag;
        // The reset event must not take the header with it.
        std::unique_ptr<CPDFileHeader> saved(header->Clone());
        header->m_pageCount = 0;
        document->RouteEvent(kPDEventDocumentReset, document->GetDocumentId());
        // The header is fetched again because the reset may have replaced it; the `header` pointer
        // must not be used after the event.
        if (saved && document->GetFileHeader()) document->GetFileHeader()->CopyFields(saved.get());
    }
    for (int i = 1; i <= count; ++i) {
        g_reportCurrentSlide = i;
        m_firstFillKey = -1;
        m_firstFillDone = 0;
        if (m_animationImport) SeekSlideSection(i);
        // The cancel flag is looked at between slides, so a slide already begun is finished first.
        if (m_cancel.load()) {
            result = 0;
            break;
        }
        m_shapeCounter = 0;
        if (!m_automation.CallRange(i)) {
            result = 0;
            break;
        }
        void* design = nullptr;
        if (m_automation.InstalledVersion() >= 10) design = ImportMasters(m_automation.SlideRange(), document);
        // Reset a second time so that shapes counted while importing masters do not shift the
        // numbering of the slide's own.
        m_shapeCounter = 0;
        // The settings belong to this loop and are freed at the end of each pass.
        m_slide = ImportSlideSettings(m_automation.SlideRange(), design, document);
        ImportHeadersFooters(m_automation.SlideRange(), document);
        if (m_slide && document) document->SetPageShownFlag(i - 1, m_slide->transition.hidden ? 0 : 1);
        CPDPage* page = document ? document->NewPage() : nullptr;
        // Changes the report from the loop index to the number shown on the slide: with a first
        // number of 5, the third slide becomes 3 + 5 - 1 = 7. A failure earlier in the pass
        // reports the plain index.
        g_reportCurrentSlide = g_reportCurrentSlide + static_cast<int>(firstSlideNumber) - 1;
        bool made = ApplySlideSettings(m_slide, document, page);
        if (made) {
            m_classifierFlag = 0;
            made = ImportSlidePage(design, document, page, flag);
        }
        if (made) {
            ImportNotesPage(document, page);
            std::string title = driverPageTitle(page ? page->GetTitle() : nullptr);
            if (!title.empty()) {
                document->AddPageTitle(document->GetPageCount() - 1, title.c_str());
                document->SetTitled();
            }
            if (page) page->RefreshFonts();
            document->SetFileHeaderFlags(static_cast<BYTE>(m_automation.InstalledVersion()));
            document->CollectDocumentFonts();
            // Title, fonts and header flags are settled before the page is saved, and the views
            // hear of the page only once it is stored.
            document->SaveWorkingPage();
            document->NotifyViews(nullptr, kPDEventPageAdded, document->GetPageCount() - 1);
            // Reached only for a finished page, so the progress bar counts pages made, not slides
            // tried.
            StepProgress(this);
        }
        // Runs for failed slides too. The buffer goes first, because its pointer is inside the
        // block freed next.
        if (m_slide) {
            PDFree(m_slide->buffer);
            PDFree(m_slide);
            m_slide = nullptr;
        }
        FreeHeadersFooters();
        // Stops at the first slide that could not be made; pages saved before it stay in the
        // document.
        if (!made) {
            result = 0;
            break;
        }
    }
    delete[] m_slideIds;
    m_slideIds = nullptr;
    m_slideIdCount = 0;
    // The title master may never have been set, hence the test. Clearing both pointers keeps a
    // later import from releasing them twice.
    for (IDispatch** master : {&m_slideMaster, &m_titleMaster}) {
        if (*master) (*master)->Release();
        *master = nullptr;
    }
    FreeDesigns();
    if (m_animationImport) FreePointFile();
    return result != 0;
}

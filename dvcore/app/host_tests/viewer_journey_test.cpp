// A user's journey through the viewer as a meeting client hosts it: the sample opened
// through the module's entry points, slides selected and fitted by the host's calls, saved
// and printed through the system's dialogs answered as the user answers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../document/document_open.h"
#include "../document/page.h"
#include "../document/page_animation.h"
#include "../graphics/gdiplus_loader.h"
#include "../model/module_globals.h"
#include "../model/object_table.h"
#include "../model/page_object_store.h"
#include "../model/resource_module.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "../objects/fill_format.h"
#include "../objects/line_format.h"
#include "../objects/shape_objects.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "host_services.h"
#include "importer_header.h"
#include "pdf_pages.h"
#include "share_blocks.h"
#include "system_dialogs.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

struct JourneyCall {
    int type;
    int command;
    DWORD_PTR value1;
    DWORD_PTR value2;
};
std::vector<JourneyCall>* g_journeyCalls = nullptr;
// The page records of (0, 15), copied while they are valid.
std::vector<CDvPageReport> g_journeyPages;

int JourneyRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (type == 0 && command == 15 && value2) {
        g_journeyPages.push_back(*reinterpret_cast<const CDvPageReport*>(value2));
    }
    if (g_journeyCalls) {
        g_journeyCalls->push_back({type, command, value1, value2});
    }
    return 0;
}

// What the meeting client's container window heard: message 1041 (id, path).
std::vector<std::pair<WPARAM, std::string>> g_journeySaved;

LRESULT CALLBACK JourneyContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 1041) {
        g_journeySaved.emplace_back(wParam, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::string JourneySample() { return PD_SAMPLE_FILE; }

class ViewerJourney : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        g_journeyCalls = &m_calls;
        SetHostCallOut(JourneyRecordCall);
        // The meeting client's window: 800 x 600, the viewer filling it.
        MoveWindow(m_parent, 0, 0, 800, 600, TRUE);
        RECT client{};
        GetClientRect(m_parent, &client);
        MoveWindow(m_mod->GetHWnd(), 0, 0, client.right, client.bottom, TRUE);
        // A client outside a meeting: documents open on the user's own.
        m_app->GetContext().m_online = 0;
        g_journeyPages.clear();
        g_journeySaved.clear();
        WNDCLASSA cls{};
        if (!GetClassInfoA(GetModuleHandleA(nullptr), "JourneyContainer", &cls)) {
            cls.lpfnWndProc = JourneyContainerProc;
            cls.hInstance = GetModuleHandleA(nullptr);
            cls.lpszClassName = "JourneyContainer";
            RegisterClassA(&cls);
        }
        m_container = CreateWindowExA(0, "JourneyContainer", "container", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        m_app->m_hostContainer = m_container;
    }
    void TearDown() override {
        m_app->m_hostContainer = nullptr;
        DestroyWindow(m_container);
        pd::user::setFileDialogHandler(nullptr);
        pd::user::setPrintDialogHandler(nullptr);
        SetHostCallOut(nullptr);
        g_journeyCalls = nullptr;
        ViewerAppHost::TearDown();
    }

    // The sample opened as the host opens it, and switched to; its id.
    DWORD OpenSample() {
        const std::string copy = m_folder + "/sample.kvf";
        std::filesystem::copy_file(JourneySample(), copy, std::filesystem::copy_options::overwrite_existing);
        CPDDoc* opened = nullptr;
        EXPECT_EQ(m_mod->GetApp().OpenDocument(copy.c_str(), &opened, nullptr, 1, 0, 0), 1);
        CPDDocBase* active = m_app->GetActiveDocument();
        EXPECT_NE(active, nullptr);
        const auto id = active ? static_cast<DWORD>(active->GetDocumentId()) : 0;
        m_mod->GetApp().SwitchDocument(id, 1);
        HostPumpFor(20);
        return id;
    }
    CPDDocument* Active() const { return dynamic_cast<CPDDocument*>(m_app->GetActiveDocument()); }
    HWND PageViewWindow() const {
        CDvViewBase* view = m_app->GetPageView();
        return view ? view->m_hWnd : nullptr;
    }

    // The sample's bytes with a patch: a run of bytes set to one value, or a 32-bit field.
    std::string WriteDamaged(const std::string& name, size_t at, size_t count, int fill, bool field, DWORD value) {
        std::ifstream in(JourneySample(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (field) {
            for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
                bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
            }
        } else {
            for (size_t i = at; i < at + count && i < bytes.size(); ++i) {
                bytes[i] = static_cast<char>(fill);
            }
        }
        const std::string path = m_folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<JourneyCall> m_calls;
    HWND m_container = nullptr;
};

TEST_F(ViewerJourney, TheHostSelectsASlideOfTheDocumentShown) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    ASSERT_GE(document->GetPageCount(), 3);
    ASSERT_EQ(document->GetCurrentPageNumber(), 0);
    // No show runs: the page view shows the document.
    ASSERT_NE(PageViewWindow(), nullptr);
    const HWND fullScreen = m_app->GetPDWindow(1);
    EXPECT_TRUE(fullScreen == nullptr || !IsWindowVisible(fullScreen));
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 2);
    HostPumpFor(100);
    EXPECT_EQ(document->GetCurrentPageNumber(), 2);
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 1);
    HostPumpFor(100);
    EXPECT_EQ(document->GetCurrentPageNumber(), 1);
}

TEST_F(ViewerJourney, FitPageShowsTheWholePageWithoutScrollBars) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 2);
    HostPumpFor(100);
    ASSERT_EQ(document->GetCurrentPageNumber(), 2);
    CPDPage* page = document->GetPage(2, 0);
    ASSERT_NE(page, nullptr);
    const int height = page->GetHeight();
    const int width = page->GetWidth();
    m_mod->GetApp().SetZoom(0, -2);
    HostPumpFor(50);
    HWND view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    RECT client{};
    GetClientRect(view, &client);
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The page fits: the zoom is the smaller of the client's width and height over the page's
    // at zoom 1 (twips at the screen's pixels per inch), the client without the bars, which the
    // fitted page no longer needs; its pixels lie within the client.
    const double byWidth = client.right * 1440.0 / dpiX / width;
    const double byHeight = client.bottom * 1440.0 / dpiY / height;
    const double fitted = static_cast<double>(client.right) / client.bottom > static_cast<double>(width) / height
                              ? byHeight
                              : byWidth;
    const double zoom = document->GetZoom();
    EXPECT_NEAR(zoom, fitted, 1e-9);
    const double pageHeight = fitted * height * dpiY / 1440.0;
    const double pageWidth = fitted * width * dpiX / 1440.0;
    EXPECT_LE(pageHeight, client.bottom + 0.5) << zoom;
    EXPECT_LE(pageWidth, client.right + 0.5) << zoom;
    EXPECT_TRUE(std::fabs(pageHeight - client.bottom) < 1.0 || std::fabs(pageWidth - client.right) < 1.0) << zoom;
    // The frame's bars are gone.
    CDvFrame* frame = m_app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(GetWindowLongA(frame->GetBarWindow(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    // The host hears the fit: the zoom state answers 3, fit page.
    long state = 0;
    m_mod->GetApp().GetAnnotationState(5, &state);
    EXPECT_EQ(state, 3);
}

TEST_F(ViewerJourney, TheHostHearsTheFitItAskedFor) {
    const DWORD id = OpenSample();
    // The host's own values: -2 fit page, -1 fit width; the report speaks the same.
    // The document was fitted whole as it opened: the host asks for the other fit first.
    for (long fit : {-1L, -2L, -1L}) {
        m_calls.clear();
        m_mod->GetApp().SetZoom(static_cast<long>(id), fit);
        HostPumpFor(20);
        bool heard = false;
        for (const JourneyCall& call : m_calls) {
            if (call.type == 3 && call.command == 102) {
                EXPECT_EQ(static_cast<LONG>(call.value1), fit);
                heard = true;
            }
        }
        EXPECT_TRUE(heard) << fit;
        // The whole page fits; the sample's tall page fitted by its width keeps the room of
        // the bar beside it, which the fit query does not count.
        long state = 0;
        m_mod->GetApp().GetAnnotationState(5, &state);
        EXPECT_EQ(state, fit == -2 ? 3 : 1) << fit;
    }
}

// The user at the save dialog: types a name in a folder and keeps the first file type.
std::string g_journeySavePath;
int g_journeySaveDialogs = 0;

// Save As on the host's window, the user answering the save dialog with `path` (no extension).
void JourneySaveAs(HWND window, const std::string& path) {
    g_journeySavePath = path;
    pd::user::setFileDialogHandler([](HWND, bool open, OPENFILENAMEA& record) -> BOOL {
        if (open) {
            return FALSE;
        }
        ++g_journeySaveDialogs;
        std::snprintf(record.lpstrFile, record.nMaxFile, "%s", g_journeySavePath.c_str());
        record.nFilterIndex = 1;
        return TRUE;
    });
    SendMessageA(window, WM_COMMAND, kDvEventSaveAs, 0);
}

// The document printed into `output`: pages 2 to 3, two copies, as the user chooses them in
// the print dialog.
void JourneyPrintTwoPagesTwice(CPDApp& host, DWORD id, CPDDocument& document, const std::string& output) {
    static std::string s_output;
    s_output = output;
    pd::user::setPrintDialogHandler([](HWND, PRINTDLGA& record) {
        HostPrintChoice choice;
        choice.output = s_output;
        choice.from = 2;
        choice.to = 3;
        choice.copies = 2;
        return HostAnswerPrintDialog(record, choice);
    });
    host.FilePrint(id);
    document.WaitForPrint();
}

TEST_F(ViewerJourney, SaveAsAndPrintGoThroughTheSystemDialogs) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    const int pages = document->GetPageCount();
    g_journeySaveDialogs = 0;
    JourneySaveAs(m_mod->GetHWnd(), m_folder + "/kept");
    EXPECT_EQ(g_journeySaveDialogs, 1);
    const std::string saved = m_folder + "/kept.kvf";
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(CDvApp::CheckDocumentFile(saved.c_str()), 0);
    // The file written opens with the pages of the document.
    ASSERT_EQ(m_mod->GetApp().OpenDocument(saved.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* reopened = Active();
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, document);
    EXPECT_EQ(reopened->GetPageCount(), pages);
    m_mod->GetApp().SwitchDocument(id, 1);

    // Pages 2 to 3 twice, as the user chooses them in the print dialog.
    const std::string printed = m_folder + "/printed.pdf";
    JourneyPrintTwoPagesTwice(m_mod->GetApp(), id, *Active(), printed);
    EXPECT_EQ(PdfPageCount(printed), 4);
}

// A picture as 0x00RRGGBB pixels, row by row.
struct JourneyPicture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    // Rows read through plain pointers: the test is built unoptimised, and a printed page is
    // millions of pixels.
    const DWORD* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// Page `page` (from 1) of a printed PDF read back by an independent reader (poppler's
// pdftoppm) at the printer's 300 pixels an inch; empty when it cannot be read.
JourneyPicture JourneyPrintedPicture(const std::string& pdf, int page) {
    const std::string prefix = pdf + "-page" + std::to_string(page);
    const std::string command = "pdftoppm -r 300 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile '" + pdf + "' '" + prefix + "'";
    JourneyPicture out;
    if (std::system(command.c_str()) != 0) {
        return out;
    }
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> out.width >> out.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255 || out.width <= 0 || out.height <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return {};
    }
    out.pixels.resize(bytes.size() / 3);
    const unsigned char* from = bytes.data();
    DWORD* to = out.pixels.data();
    for (size_t i = 0, n = out.pixels.size(); i < n; ++i, from += 3) {
        to[i] = (DWORD(from[0]) << 16) | (DWORD(from[1]) << 8) | from[2];
    }
    return out;
}

// The page the document shows, drawn as a print job lays a page on paper of the given pixels
// whose whole area prints: scaled to fit, centred, its annotations over it.
JourneyPicture JourneyShownPageOnPaper(CPDDocument& document, int paperWidth, int paperHeight) {
    JourneyPicture out;
    CPDPage* page = document.GetCurrentPage();
    if (!page || page->GetWidth() <= 0 || page->GetHeight() <= 0) {
        return out;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), paperWidth, -paperHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, paperWidth, paperHeight, WHITENESS);
    // The largest scale at which the page fits the paper (the height's ratio in single
    // precision), the page centred.
    const double scale = std::min(double(paperWidth) / page->GetWidth(),
                                  double(float(paperHeight) / float(page->GetHeight())));
    const int viewWidth = int(page->GetWidth() * scale);
    const int viewHeight = int(page->GetHeight() * scale);
    const int x = (paperWidth - viewWidth) / 2;
    const int y = (paperHeight - viewHeight) / 2;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, x, y, nullptr);
    SetViewportExtEx(dc, viewWidth, viewHeight, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, page->GetWidth(), page->GetHeight(), nullptr);
    HRGN clip = CreateRectRgn(x, y, x + viewWidth, y + viewHeight);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    if (page->RenderToDib(&dc)) {
        if (CPDPageObjectStore* store = document.FindPageObjectStore(page->GetPageNumber())) {
            store->Draw(&dc, true);
        }
        GdiFlush();
        out.width = paperWidth;
        out.height = paperHeight;
        const auto* pixels = static_cast<const DWORD*>(bits);
        out.pixels.assign(pixels, pixels + static_cast<size_t>(paperWidth) * paperHeight);
        DWORD* p = out.pixels.data();
        for (size_t i = 0, n = out.pixels.size(); i < n; ++i) {
            p[i] &= 0xFFFFFF;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

// The squares of 16 x 16 pixels whose mean colours in the two pictures differ by more than 32
// in a channel: the printer and a memory DC stretch a page's fine patterns with another
// phase, which moves no square's mean that far; a shape drawn otherwise or missing does.
int JourneyDifferingSquares(const JourneyPicture& a, const JourneyPicture& b) {
    constexpr int kSide = 16;
    int differing = 0;
    for (int top = 0; top + kSide <= a.height; top += kSide) {
        for (int left = 0; left + kSide <= a.width; left += kSide) {
            int sums[2][3] = {};
            for (int y = top; y < top + kSide; ++y) {
                const DWORD* rowA = a.Row(y) + left;
                const DWORD* rowB = b.Row(y) + left;
                for (int x = 0; x < kSide; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sums[0][c] += int((rowA[x] >> (8 * c)) & 0xFF);
                        sums[1][c] += int((rowB[x] >> (8 * c)) & 0xFF);
                    }
                }
            }
            bool far = false;
            for (int c = 0; c < 3; ++c) {
                far = far || std::abs(sums[0][c] - sums[1][c]) > 32 * kSide * kSide;
            }
            differing += far ? 1 : 0;
        }
    }
    return differing;
}

int JourneyInkedPixels(const JourneyPicture& picture) {
    int inked = 0;
    const DWORD* p = picture.pixels.data();
    for (size_t i = 0, n = picture.pixels.size(); i < n; ++i) {
        inked += p[i] != 0xFFFFFF;
    }
    return inked;
}

// Pages from..to printed into `output` through the host's print command and the system's
// print dialog answered as the user answers it.
void JourneyPrintPages(CPDApp& host, DWORD id, CPDDocument& document, const std::string& output, int from, int to) {
    static std::string s_output;
    static int s_from;
    static int s_to;
    s_output = output;
    s_from = from;
    s_to = to;
    pd::user::setPrintDialogHandler([](HWND, PRINTDLGA& record) {
        HostPrintChoice choice;
        choice.output = s_output;
        choice.from = s_from;
        choice.to = s_to;
        return HostAnswerPrintDialog(record, choice);
    });
    host.FilePrint(id);
    document.WaitForPrint();
}

// The print job reads each page afresh beside the one the viewer shows: a printed page is
// that page as the viewer shows it, drawn from its own shapes and its own fills, pictures,
// brushes and texts, whatever the shown page holds under the same keys.
TEST_F(ViewerJourney, EveryPrintedPageIsThatPageAsItShows) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    const int pages = document->GetPageCount();
    ASSERT_GE(pages, 3);
    host.SelectSlide(static_cast<long>(id), 0);
    HostPumpFor(20);
    ASSERT_EQ(document->GetCurrentPageNumber(), 0);

    // Pages 2 to the last, the first shown meanwhile.
    const std::string others = m_folder + "/others.pdf";
    JourneyPrintPages(host, id, *document, others, 2, pages);
    ASSERT_EQ(PdfPageCount(others), pages - 1);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);

    for (int number = 2; number <= pages; ++number) {
        SCOPED_TRACE(number);
        const JourneyPicture printed = JourneyPrintedPicture(others, number - 1);
        ASSERT_GT(printed.width, 0);
        // The same page printed while it is the one shown.
        host.SelectSlide(static_cast<long>(id), number - 1);
        HostPumpFor(20);
        ASSERT_EQ(document->GetCurrentPageNumber(), number - 1);
        const std::string alone = m_folder + "/shown" + std::to_string(number) + ".pdf";
        JourneyPrintPages(host, id, *document, alone, number, number);
        const JourneyPicture printedShown = JourneyPrintedPicture(alone, 1);
        ASSERT_EQ(printedShown.pixels.size(), printed.pixels.size());
        EXPECT_TRUE(printedShown.pixels == printed.pixels);
        // And it is the page the viewer shows: every page of the sample carries drawing.
        const JourneyPicture shown = JourneyShownPageOnPaper(*document, printed.width, printed.height);
        ASSERT_EQ(shown.pixels.size(), printed.pixels.size());
        ASSERT_GT(JourneyInkedPixels(shown), shown.width * shown.height / 100);
        EXPECT_EQ(JourneyDifferingSquares(printed, shown), 0);
    }
}

// An environment variable set for a scope, and put back as it was.
class JourneyEnvironment {
public:
    JourneyEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~JourneyEnvironment() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    JourneyEnvironment(const JourneyEnvironment&) = delete;
    JourneyEnvironment& operator=(const JourneyEnvironment&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// The folder the save dialog opened in; the user then cancels.
std::string g_journeyInitialFolder;

TEST_F(ViewerJourney, SaveAsStartsOnTheUsersDesktop) {
    OpenSample();
    // The folder texts come from the viewer's resource module, which the library's load
    // brought beside it.
    const std::string home = m_folder + "/home";
    std::filesystem::create_directories(home + "/.config");
    JourneyEnvironment homeScope("HOME", home.c_str());
    JourneyEnvironment configScope("XDG_CONFIG_HOME", nullptr);
    pd::user::setFileDialogHandler([](HWND, bool open, OPENFILENAMEA& record) -> BOOL {
        if (!open) {
            g_journeyInitialFolder = record.lpstrInitialDir ? record.lpstrInitialDir : "(none)";
        }
        return FALSE;
    });
    const auto saveAs = [&] {
        g_journeyInitialFolder.clear();
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSaveAs, 0);
        return g_journeyInitialFolder;
    };
    // No desktop folder: the dialog starts where the process is.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(saveAs(), here);
    // The usual desktop folder of the home folder.
    std::filesystem::create_directories(home + "/Desktop");
    EXPECT_EQ(saveAs(), home + "/Desktop");
    // The one the user's desktop settings name, in either form they allow.
    std::filesystem::create_directories(home + "/Schreibtisch");
    {
        std::ofstream dirs(home + "/.config/user-dirs.dirs");
        dirs << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
             << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    }
    EXPECT_EQ(saveAs(), home + "/Schreibtisch");
    const std::string elsewhere = m_folder + "/shared desk";
    std::filesystem::create_directories(elsewhere);
    {
        std::ofstream dirs(home + "/.config/user-dirs.dirs");
        dirs << "XDG_DESKTOP_DIR=\"" << elsewhere << "/\"\n";
    }
    EXPECT_EQ(saveAs(), elsewhere);
    // A named folder that is not there is no desktop folder.
    std::filesystem::remove(elsewhere);
    EXPECT_EQ(saveAs(), here);
}

// The user names the file in the save dialog, or cancels when no name is given.
std::string g_journeyCloseSave;
int g_journeyCloseDialogs = 0;

TEST_F(ViewerJourney, ClosingEveryDocumentAsksForAFileForANewOne) {
    const DWORD sampleId = OpenSample();
    ASSERT_NE(m_app->FindDocument(sampleId), nullptr);
    pd::user::setFileDialogHandler([](HWND, bool open, OPENFILENAMEA& record) -> BOOL {
        if (open) {
            return FALSE;
        }
        ++g_journeyCloseDialogs;
        if (g_journeyCloseSave.empty()) {
            return FALSE;
        }
        std::snprintf(record.lpstrFile, record.nMaxFile, "%s", g_journeyCloseSave.c_str());
        record.nFilterIndex = 1;
        return TRUE;
    });
    const auto newDocument = [&](const char* name) {
        CPDDocument* made = m_app->CreateNamedDocument("", false, name, nullptr, true, 0, true);
        if (made) {
            made->NewPage();
            made->SaveWorkingPage();
        }
        return made;
    };
    const auto closeAll = [&] {
        long out = -1;
        m_mod->PDEscapeParameter(13, 0, 0, nullptr, 0, &out);
        return out;
    };
    struct Case {
        const char* name;
        int answer;
        bool named;
        long result;
        bool closed;
    };
    // Cancel at the question, Yes then cancel at the dialog: nothing closes. No: it goes unsaved.
    const Case cases[] = {
        {"cancelled", IDCANCEL, false, 0, false},
        {"unnamed", IDYES, false, 0, false},
        {"dropped", IDNO, false, 1, true},
    };
    for (const Case& c : cases) {
        CPDDocument* made = newDocument(c.name);
        ASSERT_NE(made, nullptr);
        const DWORD id = static_cast<DWORD>(made->GetDocumentId());
        m_mod->GetApp().SwitchDocument(id, 1);
        g_journeyCloseSave = c.named ? m_folder + "/" + c.name : "";
        g_journeyCloseDialogs = 0;
        pd::user::takeMessageBoxRecords();
        pd::user::scriptMessageBoxAnswers({c.answer});
        EXPECT_EQ(closeAll(), c.result) << c.name;
        EXPECT_EQ(m_app->FindDocument(id) == nullptr, c.closed) << c.name;
        EXPECT_EQ(g_journeyCloseDialogs, c.answer == IDYES ? 1 : 0) << c.name;
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u) << c.name;
        if (!c.closed) {
            // The refusal stopped at the first document: the sample is still open.
            EXPECT_NE(m_app->FindDocument(sampleId), nullptr) << c.name;
            m_app->ClearDocument(id, false);
        }
    }
    EXPECT_TRUE(m_app->GetDocuments().empty());
    OpenSample();
    // Yes for a new document: the user names its file, it is written and everything closes;
    // the sample, unchanged in its file, goes without a question.
    CPDDocument* made = newDocument("kept");
    ASSERT_NE(made, nullptr);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(made->GetDocumentId()), 1);
    g_journeyCloseSave = m_folder + "/kept";
    g_journeyCloseDialogs = 0;
    pd::user::takeMessageBoxRecords();
    pd::user::scriptMessageBoxAnswers({IDYES});
    EXPECT_EQ(closeAll(), 1);
    EXPECT_EQ(g_journeyCloseDialogs, 1);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    EXPECT_TRUE(m_app->GetDocuments().empty());
    const std::string written = m_folder + "/kept.kvf";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(CDvApp::CheckDocumentFile(written.c_str()), 0);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(written.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->GetPageCount(), 1);
}

TEST_F(ViewerJourney, TheHostHearsEachPageShownWithItsProgress) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    g_journeyPages.clear();
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 2);
    HostPumpFor(100);
    // The page read from the file is there whole: 4 quarters, 100 percent.
    bool heard = false;
    for (const CDvPageReport& record : g_journeyPages) {
        if (record.documentId == id && record.page == 2) {
            heard = true;
            EXPECT_EQ(record.zoom, 100);
        }
    }
    EXPECT_TRUE(heard);
}

TEST_F(ViewerJourney, ASaveOnItsOwnThreadTellsTheContainerThePath) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    m_app->m_programStarter = [](const char*, const char*, int, const char*) { return true; };
    const std::string target = m_folder + "/background.kvf";
    g_journeySaved.clear();
    // Bit 2 asks for the save thread.
    ASSERT_EQ(m_mod->GetApp().SaveDocument(static_cast<long>(id), target.c_str(), 4), 1);
    // The client waits for the save, then its message loop runs.
    document->WaitForSave();
    HostPumpFor(20);
    ASSERT_EQ(g_journeySaved.size(), 1u);
    EXPECT_EQ(g_journeySaved[0].first, static_cast<WPARAM>(id));
    EXPECT_EQ(g_journeySaved[0].second, target);
    EXPECT_EQ(CDvApp::CheckDocumentFile(target.c_str()), 0);
}

TEST_F(ViewerJourney, AHeaderThatLiesAboutItsPagesIsRefusedAndTheOpenDocumentStays) {
    const DWORD id = OpenSample();
    CPDDocument* good = Active();
    ASSERT_NE(good, nullptr);
    const int pages = good->GetPageCount();
    ASSERT_GT(pages, 1);
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 1);
    HostPumpFor(50);
    // The header: page count at byte 33, data offset at 37, store section at 45.
    struct Case {
        const char* name;
        size_t at;
        size_t count;
        int fill;
        bool field;
        DWORD value;
    };
    const Case cases[] = {
        {"bytes 11-210 0x7f", 11, 200, 0x7F, false, 0},
        {"bytes 11-74 0xff", 11, 64, 0xFF, false, 0},
        {"count one more", 33, 0, 0, true, static_cast<DWORD>(pages + 1)},
        {"count one fewer", 33, 0, 0, true, static_cast<DWORD>(pages - 1)},
        {"count -1", 33, 0, 0, true, 0xFFFFFFFFu},
        {"count huge", 33, 0, 0, true, 0x7F7F7F7Fu},
        {"data past the end", 37, 0, 0, true, 100000},
        {"data negative", 37, 0, 0, true, 0xFFFFFFF0u},
        {"data at 0", 37, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        const std::string path = WriteDamaged("damaged.kvf", c.at, c.count, c.fill, c.field, c.value);
        const size_t before = m_app->GetDocuments().size();
        m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0);
        HostPumpFor(20);
        // Refused, or opened with the pages the file holds: never more.
        for (CPDDocBase* open : m_app->GetDocuments()) {
            auto* file = dynamic_cast<CPDDocument*>(open);
            if (!file || file == good) {
                continue;
            }
            const int count = file->GetPageCount();
            EXPECT_GE(count, 0) << c.name;
            EXPECT_LE(count, pages) << c.name;
            for (int page = 0; page < count; ++page) {
                EXPECT_GE(file->GetPageOffset(page), 0) << c.name << " page " << page;
            }
            m_app->ClearDocument(static_cast<DWORD>(file->GetDocumentId()), false);
        }
        EXPECT_LE(m_app->GetDocuments().size(), before + 1) << c.name;
        // The document open before is untouched.
        ASSERT_NE(m_app->FindDocument(id), nullptr) << c.name;
        EXPECT_EQ(good->GetPageCount(), pages) << c.name;
        EXPECT_EQ(good->GetCurrentPageNumber(), 1) << c.name;
        pd::user::takeMessageBoxRecords();
    }
}

TEST_F(ViewerJourney, AnnotationsBelongToTheLocalParticipant) {
    OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    CDvRemoteView* view = m_app->GetRemoteView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(document->GetLocalUser(), view->GetSelfNodeData());
    view->GetEnrollParams().ownNode = 0x2A;
    EXPECT_EQ(document->GetLocalUser(), 0x2Au);
}

TEST_F(ViewerJourney, AZoomCommandZoomsTheShownPageOnly) {
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SelectSlide(static_cast<long>(id), 1);
    HostPumpFor(50);
    const double zoom = document->GetZoom();
    HWND view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(document->GetPageZoomState(1).m_zoom, 1.0f);
    SendMessageA(view, WM_COMMAND, 10111, 0);
    // Both of the page's records follow; the document's zoom and other pages stay.
    EXPECT_FLOAT_EQ(document->GetPageZoomState2(1).m_zoom, 1.2f);
    EXPECT_FLOAT_EQ(document->GetPageZoomState(1).m_zoom, 1.2f);
    EXPECT_FLOAT_EQ(document->GetPageZoomState(0).m_zoom, 1.0f);
    EXPECT_DOUBLE_EQ(document->GetZoom(), zoom);
    for (int step = 0; step < 20; ++step) {
        SendMessageA(view, WM_COMMAND, 10112, 0);
    }
    EXPECT_FLOAT_EQ(document->GetPageZoomState2(1).m_zoom, 0.25f);
    // A page past the end has the default record.
    EXPECT_FLOAT_EQ(document->GetPageZoomState(999).m_zoom, 1.0f);
}


// A printed page as a program's print job brings it: a red square on a white page.
std::vector<BYTE> JourneyPrintedPage() {
    const RECT frame{0, 0, 2540, 2540};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, "printed\0page\0");
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT square{10, 10, 60, 60};
    FillRect(dc, &square, red);
    DeleteObject(red);
    HENHMETAFILE meta = CloseEnhMetaFile(dc);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(meta, 0, nullptr));
    GetEnhMetaFileBits(meta, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(meta);
    return bytes;
}

void JourneySendCapture(HWND viewer, int command, const std::vector<BYTE>& payload) {
    constexpr DWORD kJob = 0x51;
    COPYDATASTRUCT data{};
    data.dwData = (static_cast<ULONG_PTR>(command) << 24) | kJob;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : const_cast<BYTE*>(payload.data());
    SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

TEST_F(ViewerJourney, ACapturedPrintJobIsTheDocumentShown) {
    const DWORD sampleId = OpenSample();
    CPDDocument* sample = Active();
    ASSERT_NE(sample, nullptr);
    HWND viewer = m_mod->GetHWnd();
    const std::vector<BYTE> page = JourneyPrintedPage();
    JourneySendCapture(viewer, 10, {});
    JourneySendCapture(viewer, 12, page);
    JourneySendCapture(viewer, 12, page);
    JourneySendCapture(viewer, 11, {});
    HostPumpFor(50);
    auto* captured = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(captured, nullptr);
    ASSERT_NE(captured, sample);
    EXPECT_EQ(captured->GetPageCount(), 2);
    // The page view shows the document the host's queries and commands act on.
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_document, captured);
    // The host switches back and forth, and the view follows.
    m_mod->GetApp().SwitchDocument(sampleId, 1);
    HostPumpFor(20);
    EXPECT_EQ(view->m_document, sample);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(captured->GetDocumentId()), 1);
    HostPumpFor(20);
    EXPECT_EQ(view->m_document, captured);
}

// A document of two pages of the given size.
std::string JourneyWriteDocument(const std::string& path, int width, int height) {
    CPDDocument document(nullptr);
    for (int page = 0; page < 2; ++page) {
        CPDPage* made = document.NewPage();
        if (!made) {
            return {};
        }
        made->SetSize(width, height);
        document.SaveWorkingPage();
    }
    return document.SaveFile(path.c_str(), 0) ? path : std::string();
}

TEST_F(ViewerJourney, TheFirstPageDecidesHowADocumentIsFitted) {
    struct Case {
        const char* name;
        int width;
        int height;
        int fitMode;
        long fitState;
        DWORD_PTR reported;
    };
    // A slide wider than tall fits its width; a sheet (and a square) fits whole.
    const Case cases[] = {
        {"wide.kvf", 14400, 8100, kDvFitWidth, 6, static_cast<DWORD_PTR>(static_cast<LONG>(-1))},
        {"tall.kvf", 12240, 15840, kDvFitPage, 5, static_cast<DWORD_PTR>(static_cast<LONG>(-2))},
        {"square.kvf", 12000, 12000, kDvFitPage, 5, static_cast<DWORD_PTR>(static_cast<LONG>(-2))},
    };
    for (const Case& c : cases) {
        const std::string path = JourneyWriteDocument(m_folder + "/" + c.name, c.width, c.height);
        ASSERT_FALSE(path.empty()) << c.name;
        m_calls.clear();
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1) << c.name;
        CPDDocument* document = Active();
        ASSERT_NE(document, nullptr);
        m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(document->GetDocumentId()), 1);
        HostPumpFor(30);
        EXPECT_EQ(document->m_fitMode, c.fitMode) << c.name;
        EXPECT_EQ(m_app->GetContext().m_fitMode, c.fitMode) << c.name;
        // The user turns to the second page: the view lays the document out by that fit, and
        // the host hears it.
        m_mod->GetApp().SelectSlide(static_cast<long>(document->GetDocumentId()), 1);
        HostPumpFor(100);
        ASSERT_EQ(document->GetCurrentPageNumber(), 1) << c.name;
        long state = 0;
        m_mod->GetApp().GetAnnotationState(c.fitState, &state);
        EXPECT_EQ(state, 3) << c.name;
        bool heard = false;
        for (const JourneyCall& call : m_calls) {
            heard = heard || (call.type == 3 && call.command == 102 && call.value1 == c.reported);
        }
        EXPECT_TRUE(heard) << c.name;
    }
}

// The host's zoom in its 800 x 600 window, where the page view is 796 x 596 pixels inside the
// border and a shown bar takes 16 of them: a fit to the width of a page taller than the view
// shows both bars and spans the width they leave; a page that fits shows none; at a plain
// zoom a bar needed only for the room of the other one is shown and scrolls too. The fit
// states answer 3 for the fit the host asked.
TEST_F(ViewerJourney, TheHostsZoomShowsTheBarsThePageNeedsAndSpansTheRoomTheyLeave) {
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpiX, 96);
    ASSERT_EQ(dpiY, 96);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_EQ(GetSystemMetrics(SM_CYHSCROLL), bar);
    ASSERT_EQ(bar, 16);
    // Twips per pixel at 96 dpi: 15.
    struct Case {
        const char* name;
        int width;
        int height;
        // -1 fit width, -2 fit page, else the zoom x 10000.
        long zoom;
        double expected;
        bool bars;
        bool horizontalScrolls;
        bool verticalScrolls;
    };
    const Case cases[] = {
        // Taller than the view fitted to its width: both bars, the width beside the vertical.
        {"letter", 12240, 15840, -1, 780.0 * 15 / 12240, true, false, true},
        {"wide", 14400, 8100, -1, 796.0 * 15 / 14400, false, false, false},
        // Exactly the view's size: no bar; one pixel taller: both.
        {"exact", 11940, 8940, -1, 1.0, false, false, false},
        {"taller", 11940, 8955, -1, 780.0 * 15 / 11940, true, false, true},
        // The whole page in the view: no bar.
        {"page", 12240, 15840, -2, 596.0 * 15 / 15840, false, false, false},
        // At 100 %: as wide as the view but taller, the width scrolls by the vertical bar's
        // room; as high as the view but wider, the height by the horizontal bar's.
        {"narrow", 11940, 20000, 10000, 1.0, true, true, true},
        {"low", 20000, 8940, 10000, 1.0, true, true, true},
        {"fits", 11940, 8940, 10000, 1.0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = JourneyWriteDocument(m_folder + "/" + c.name + ".kvf", c.width, c.height);
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        CPDDocument* document = Active();
        ASSERT_NE(document, nullptr);
        const long id = static_cast<long>(document->GetDocumentId());
        m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(id), 1);
        HostPumpFor(30);
        m_mod->GetApp().SetZoom(id, c.zoom);
        HostPumpFor(30);
        EXPECT_NEAR(document->GetZoom(), c.expected, 1e-9);
        // The bars, carried by the border around the view, and the room they take from it.
        HWND carrier = m_app->GetMainFrame()->GetBarWindow();
        const LONG style = GetWindowLongA(carrier, GWL_STYLE);
        EXPECT_EQ((style & WS_HSCROLL) != 0, c.bars);
        EXPECT_EQ((style & WS_VSCROLL) != 0, c.bars);
        RECT client{};
        GetClientRect(PageViewWindow(), &client);
        EXPECT_EQ(client.right, 796 - (c.bars ? bar : 0));
        EXPECT_EQ(client.bottom, 596 - (c.bars ? bar : 0));
        CDvViewBase* view = m_app->GetPageView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->IsScrollBarEnabled(kDvHorizontalBar), c.horizontalScrolls);
        EXPECT_EQ(view->IsScrollBarEnabled(kDvVerticalBar), c.verticalScrolls);
        int low = 0;
        int high = 0;
        if (c.horizontalScrolls) {
            GetScrollRange(carrier, SB_HORZ, &low, &high);
            EXPECT_EQ(high, c.width);
        }
        if (c.verticalScrolls) {
            GetScrollRange(carrier, SB_VERT, &low, &high);
            EXPECT_EQ(high, c.height);
        }
        if (c.zoom < 0) {
            // Fitted to the width, the page spans the view.
            if (c.zoom == -1) {
                EXPECT_NEAR(document->GetZoom() * c.width / 15, client.right, 0.5);
            }
            long state = 0;
            m_mod->GetApp().GetAnnotationState(5, &state);
            EXPECT_EQ(state, c.zoom == -2 ? 3 : 1);
            m_mod->GetApp().GetAnnotationState(6, &state);
            EXPECT_EQ(state, c.zoom == -1 ? 3 : 1);
        }
    }
}

// The drawing of a page made for the clipping and build tests, in twips of a page of
// 6000 x 4500: a blue outline drawn first, reaching past the right edge; a green box inside;
// a red box past the right edge; a yellow box inside that enters by a click build.
constexpr int kJourneyPageWidth = 6000;
constexpr int kJourneyPageHeight = 4500;
constexpr COLORREF kJourneyBlue = RGB(0, 0, 255);
constexpr COLORREF kJourneyGreen = RGB(0, 255, 0);
constexpr COLORREF kJourneyRed = RGB(255, 0, 0);
constexpr COLORREF kJourneyYellow = RGB(255, 255, 0);

// A composite of one rectangle with an optional solid fill, an optional outline 60 twips
// wide (solid, or of the dash style given) and optional build settings.
void JourneyAddBox(CPDDocument& doc, CPDPage& page, RECT box, const COLORREF* fill, const COLORREF* line,
                   const PDBuildRecord* build, BYTE dash = 1) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    auto add = [&](CPDObject* object) {
        object->SetDocument(&doc);
        return static_cast<DWORD>(page.AddObject(object, kShapeKind, false));
    };
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetPosition(static_cast<DWORD>(MAKELONG(box.left, box.top)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(box.right - box.left, box.bottom - box.top)));
    if (fill) {
        auto* format = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(*fill), GetGValue(*fill), GetBValue(*fill), 0};
        format->SetRecord(record);
        shape->SetFillKey(add(format));
    }
    if (line) {
        auto* format = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, dash, 1, 0, 0, 0, GetRValue(*line), GetGValue(*line), GetBValue(*line)};
        PDSetU16(record, kPDLineWidth, 60);
        format->SetRecord(record);
        shape->SetLineKey(add(format));
    }
    const DWORD shapeKey = add(shape);
    CPDCompositePlacement placement;
    placement.x = static_cast<SHORT>(box.left);
    placement.y = static_cast<SHORT>(box.top);
    placement.width = static_cast<SHORT>(box.right - box.left);
    placement.height = static_cast<SHORT>(box.bottom - box.top);
    placement.storedChildCount = 1;
    if (build) {
        auto* settings = new CPDBuildSettings();
        settings->SetRecord(*build);
        placement.buildKey = add(settings);
    }
    auto* composite = new CPDCompositeObject();
    composite->SetPlacement(placement);
    CPDCompositeChild child{static_cast<SHORT>(box.left), static_cast<SHORT>(box.top), shape, shapeKey};
    composite->AddChild(&child);
    composite->SetDocument(&doc);
    page.AddObject(composite, kCompositeKind, false);
}

std::string JourneyWriteDrawing(const std::string& path) {
    CPDDocument document(nullptr);
    CPDPage* page = document.NewPage();
    if (!page) {
        return {};
    }
    page->SetSize(kJourneyPageWidth, kJourneyPageHeight);
    JourneyAddBox(document, *page, {4500, 2600, 7500, 3600}, nullptr, &kJourneyBlue, nullptr);
    JourneyAddBox(document, *page, {1000, 1000, 2000, 2000}, &kJourneyGreen, nullptr, nullptr);
    JourneyAddBox(document, *page, {5000, 300, 7500, 1300}, &kJourneyRed, nullptr, nullptr);
    PDBuildRecord build;
    build.order = 1;
    JourneyAddBox(document, *page, {2500, 1000, 3500, 2000}, &kJourneyYellow, nullptr, &build);
    document.SaveWorkingPage();
    return document.SaveFile(path.c_str(), 0) ? path : std::string();
}

// Where each colour lies on the window of the page view, in pixels.
struct JourneyBoxes {
    RECT blue{};
    RECT green{};
    RECT red{};
    RECT yellow{};
    // The page's right edge on the window, measured from the green and red boxes.
    double edge = 0;
};

JourneyBoxes JourneyReadView(HWND view) {
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(view, &client);
    JourneyBoxes boxes;
    const std::pair<COLORREF, RECT*> wanted[] = {
        {kJourneyBlue, &boxes.blue}, {kJourneyGreen, &boxes.green}, {kJourneyRed, &boxes.red}, {kJourneyYellow, &boxes.yellow}};
    for (const auto& [colour, box] : wanted) {
        *box = {client.right, client.bottom, 0, 0};
    }
    HDC dc = GetDC(view);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
            for (const auto& [colour, box] : wanted) {
                if (c == colour) {
                    *box = {std::min<LONG>(box->left, x), std::min<LONG>(box->top, y), std::max<LONG>(box->right, x + 1),
                            std::max<LONG>(box->bottom, y + 1)};
                }
            }
        }
    }
    ReleaseDC(view, dc);
    for (const auto& [colour, box] : wanted) {
        if (box->right == 0) {
            *box = {};
        }
    }
    // The green box starts at 1000 twips, the red one at 5000.
    const double perTwip = (boxes.red.left - boxes.green.left) / 4000.0;
    boxes.edge = boxes.red.left + (kJourneyPageWidth - 5000) * perTwip;
    return boxes;
}

// A build that ends holds the timed page turn back: the page stays at least five seconds
// more. The user plays the drawing's click build with the space key; with animations off no
// build plays, and the countdown goes on as it was.
TEST_F(ViewerJourney, APlayingBuildHoldsTheAutoAdvanceBack) {
    const std::string path = JourneyWriteDrawing(m_folder + "/drawing.kvf");
    ASSERT_FALSE(path.empty());
    PDSetPrivilege(1, 256, 1);
    for (bool animations : {true, false}) {
        SCOPED_TRACE(animations);
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        CPDDocument* document = Active();
        ASSERT_NE(document, nullptr);
        const auto id = static_cast<DWORD>(document->GetDocumentId());
        m_mod->GetApp().SwitchDocument(id, 1);
        HostPumpFor(20);
        document->SetPresenter(true);
        document->SetAnimationsOn(animations);
        CPDPage* page = document->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetBuildList().size(), 1u);
        CPDCompositeObject* build = page->GetBuildList()[0];
        // The page has counted down to its last second.
        m_app->SetAdvanceDocument(id);
        m_app->GetAdvanceState().remaining = 1;
        SendMessageA(PageViewWindow(), WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_EQ(build->IsBuildFinished(), animations);
        EXPECT_EQ(m_app->GetAdvanceState().remaining, animations ? 5 : 1);
        m_app->SetAdvanceDocument(0);
        m_app->ClearDocument(id, false);
    }
}

TEST_F(ViewerJourney, TheWhiteboardShowsItsPagesWholeAndUnclipped) {
    const std::string path = JourneyWriteDrawing(m_folder + "/drawing.kvf");
    ASSERT_FALSE(path.empty());
    HWND view = nullptr;

    // As a document of its own: the page view shows the page rectangle only, and the build
    // waits for its click.
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(document->GetDocumentId()), 1);
    HostPumpFor(30);
    view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    JourneyBoxes own = JourneyReadView(view);
    ASSERT_GT(own.green.right, own.green.left);
    EXPECT_LE(own.red.right, own.edge + 1.5);
    EXPECT_LE(own.blue.right, own.edge + 1.5);
    EXPECT_GT(own.red.right, own.red.left);
    EXPECT_EQ(own.yellow.right, 0);

    // Read into the whiteboard as the meeting's information page: every object is there, and
    // what lies past the page's edge is drawn, the outline drawn first as well as the fill.
    m_mod->GetApp().AddInfoPage("Weekly", "Meeting number: 123", "Ann", "k", "t", "a", "p", "i", "l", 0x80000000);
    long out = -1;
    m_mod->PDEscapeParameter(6, reinterpret_cast<long>(path.c_str()), 0, nullptr, 0, &out);
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(whiteboard->GetDocumentId()), 1);
    HostPumpFor(30);
    ASSERT_EQ(m_app->GetActiveDocument(), whiteboard);
    // The board was fitted across the window once; the user widens the window, and the board
    // keeps its zoom, so that there is room beside the page.
    MoveWindow(m_parent, 0, 0, 1400, 600, TRUE);
    RECT client{};
    GetClientRect(m_parent, &client);
    MoveWindow(m_mod->GetHWnd(), 0, 0, client.right, client.bottom, TRUE);
    HostPumpFor(30);
    JourneyBoxes board = JourneyReadView(view);
    ASSERT_GT(board.green.right, board.green.left);
    EXPECT_GT(board.yellow.right, board.yellow.left);
    EXPECT_GT(board.red.right, board.edge + 10);
    EXPECT_GT(board.blue.right, board.edge + 10);
}

TEST_F(ViewerJourney, TheQuickStartPageDrawsPastItsEdge) {
    const std::string path = JourneyWriteDrawing(m_folder + "/start.kvf");
    ASSERT_FALSE(path.empty());
    tagPDShareFileInfo record;
    record.path = path.c_str();
    m_mod->GetApp().ShareQuickStart(&record);
    ASSERT_EQ(record.documentId, static_cast<DWORD>(kDvQuickStartId));
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(kDvQuickStartId), 1);
    HostPumpFor(30);
    HWND view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    JourneyBoxes start = JourneyReadView(view);
    ASSERT_GT(start.green.right, start.green.left);
    EXPECT_GT(start.red.right, start.edge + 10);
    EXPECT_GT(start.blue.right, start.edge + 10);
    m_app->ClearDocument(static_cast<DWORD>(kDvQuickStartId), false);
}

// The keyboard focus lies in the frame (a frame hands it on to its container).
bool JourneyFocusIn(HWND frame) {
    HWND focus = GetFocus();
    return focus && (focus == frame || IsChild(frame, focus));
}

TEST_F(ViewerJourney, TheSlideShowFrameTakesTheFocusWhileItShows) {
    OpenSample();
    CDvFrame* main = m_app->GetMainFrame();
    ASSERT_NE(main, nullptr);
    auto* show = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
    CDvViewBase* full = m_app->GetViewOfKind(kDvFullScreenViewKind);
    ASSERT_NE(full, nullptr);
    // The show as it starts: its frame, with the show's view in it.
    ASSERT_TRUE(show->Create(m_mod->GetHWnd()));
    full->m_document = Active();
    show->AttachView(full, false);
    ASSERT_TRUE(m_app->IsFullScreenViewVisible());
    SetFocus(m_container);
    m_mod->GetApp().SetFocusToActiveFrame();
    EXPECT_TRUE(JourneyFocusIn(show->m_hWnd));
    // A page pasted during the show leaves the user in the show.
    const std::vector<BYTE> dib = [] {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = 2;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 24;
        std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof h);
        bytes.resize(bytes.size() + 16, 0x40);
        return bytes;
    }();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(CF_DIB, block), nullptr);
    CloseClipboard();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    const int pages = document->GetPageCount();
    SetFocus(m_container);
    m_mod->GetApp().NewPastePage();
    EXPECT_EQ(document->GetPageCount(), pages + 1);
    EXPECT_TRUE(JourneyFocusIn(show->m_hWnd));
    // The host switches to another document during the show: the keys still reach the show.
    CPDDocument* other = m_app->CreateNamedDocument("", false, "other", nullptr, true, 0, false);
    ASSERT_NE(other, nullptr);
    other->NewPage();
    other->SaveWorkingPage();
    // Made offline, it became the active one: the show goes back to the sample first.
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(document->GetDocumentId()), 1);
    ASSERT_EQ(m_app->GetActiveDocument(), document);
    SetFocus(m_container);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(other->GetDocumentId()), 1);
    ASSERT_EQ(m_app->GetActiveDocument(), other);
    ASSERT_TRUE(m_app->IsFullScreenViewVisible());
    EXPECT_TRUE(JourneyFocusIn(show->m_hWnd));
    // After the show the main frame is the one.
    show->DetachView(false);
    full->m_document = nullptr;
    SendMessageA(show->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_FALSE(m_app->IsFullScreenViewVisible());
    SetFocus(m_container);
    m_mod->GetApp().SetFocusToActiveFrame();
    EXPECT_TRUE(JourneyFocusIn(main->m_hWnd));
    EXPECT_FALSE(JourneyFocusIn(show->m_hWnd));
}

TEST_F(ViewerJourney, TheWhiteboardAndTheQuickStartDocumentAreToldApart) {
    // Their pages draw beyond the page rectangle: the page asks the application which they are.
    OpenSample();
    auto* quick = new CPDDocument(m_app);
    CPDDocument plain(m_app);
    IPDDocumentApp* app = m_app;
    EXPECT_FALSE(app->IsQuickStartDocument(quick));
    m_app->SetQuickStartDocument(quick);
    EXPECT_TRUE(app->IsQuickStartDocument(quick));
    EXPECT_FALSE(app->IsQuickStartDocument(&plain));
    EXPECT_FALSE(app->IsQuickStartDocument(nullptr));
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_TRUE(app->IsWhiteboardDocument(whiteboard));
    EXPECT_FALSE(app->IsWhiteboardDocument(&plain));
    // Without a document: whether the whiteboard is the one shown.
    EXPECT_FALSE(app->IsWhiteboardDocument(nullptr));
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(whiteboard->GetDocumentId()), 1);
    EXPECT_TRUE(app->IsWhiteboardDocument(nullptr));
    m_app->ClearDocument(static_cast<DWORD>(kDvQuickStartId), false);
}

// The zoom call-outs (3, 102) the host heard, by their fit value.
std::vector<LONG> JourneyHeardFits(const std::vector<JourneyCall>& calls) {
    std::vector<LONG> fits;
    for (const JourneyCall& call : calls) {
        if (call.type == 3 && call.command == 102) {
            fits.push_back(static_cast<LONG>(call.value1));
        }
    }
    return fits;
}

TEST_F(ViewerJourney, AnOpenedDocumentIsFittedAsItOpens) {
    struct Case {
        const char* name;
        int width;
        int height;
        long fitState;
        LONG reported;
    };
    // Nothing but the open: no switch, no page turned, no message loop.
    const Case cases[] = {
        {"wide-open.kvf", 14400, 8100, 6, -1},
        {"tall-open.kvf", 12240, 15840, 5, -2},
    };
    for (const Case& c : cases) {
        const std::string path = JourneyWriteDocument(m_folder + "/" + c.name, c.width, c.height);
        ASSERT_FALSE(path.empty()) << c.name;
        m_calls.clear();
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1) << c.name;
        CPDDocument* document = Active();
        ASSERT_NE(document, nullptr);
        long state = 0;
        m_mod->GetApp().GetAnnotationState(c.fitState, &state);
        EXPECT_EQ(state, 3) << c.name << " zoom " << document->GetZoom();
        const std::vector<LONG> fits = JourneyHeardFits(m_calls);
        ASSERT_FALSE(fits.empty()) << c.name;
        EXPECT_EQ(fits.back(), c.reported) << c.name;
        // The page fills the view across: its width in pixels is the client's.
        HWND view = PageViewWindow();
        ASSERT_NE(view, nullptr);
        RECT client{};
        GetClientRect(view, &client);
        HDC screen = GetDC(nullptr);
        const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        const double pageWidth = document->GetZoom() * c.width * dpiX / 1440.0;
        if (c.fitState == 6) {
            EXPECT_NEAR(pageWidth, client.right, 1.0) << c.name;
        } else {
            EXPECT_LE(pageWidth, client.right + 0.5) << c.name;
        }
    }
}

// A document file without pages whose header names its kind.
std::string JourneyWriteEmpty(const std::string& path, const char* tag) {
    CPDDocument document(nullptr);
    document.SetFileTag(tag);
    return document.SaveFile(path.c_str(), 0) ? path : std::string();
}

TEST_F(ViewerJourney, ADocumentWithoutPagesIsFittedByItsKind) {
    // Slides fit across the view, other documents whole; the host hears it when it shows them.
    const std::string slides = JourneyWriteEmpty(m_folder + "/slides.kvf", "PPT");
    const std::string sheet = JourneyWriteEmpty(m_folder + "/sheet.kvf", "DOC");
    ASSERT_FALSE(slides.empty());
    ASSERT_FALSE(sheet.empty());
    ASSERT_EQ(m_mod->GetApp().OpenDocument(slides.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* first = Active();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetPageCount(), 0);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(sheet.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* second = Active();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    for (int round = 0; round < 2; ++round) {
        for (CPDDocument* document : {first, second}) {
            m_calls.clear();
            m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(document->GetDocumentId()), 1);
            HostPumpFor(10);
            const std::vector<LONG> fits = JourneyHeardFits(m_calls);
            ASSERT_FALSE(fits.empty()) << round;
            EXPECT_EQ(fits.back(), document == first ? -1 : -2) << round;
        }
    }
}

// A single page handed over by another viewer, as the record it sends to this one.
std::vector<BYTE> JourneyHandOverRecord(const std::string& source, int width, int height) {
    CPDDocument document(nullptr);
    CPDPage* page = document.NewPage();
    if (!page) {
        return {};
    }
    page->SetSize(width, height);
    document.SaveWorkingPage();
    return HostImporterRecordOf(document, source);
}

TEST_F(ViewerJourney, AHandedOverSlideOfTheSameSourceRefreshesTheOneShownAcrossTheView) {
    const std::string source = m_folder + "/deck.ppt";
    auto send = [&](int width, int height) {
        std::vector<BYTE> bytes = JourneyHandOverRecord(source, width, height);
        ASSERT_FALSE(bytes.empty());
        HandOverImporterRecord(bytes);
    };
    ASSERT_NO_FATAL_FAILURE(send(14400, 10800));
    CPDDocument* shown = Active();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetPageCount(), 1);
    const size_t documents = m_app->GetDocuments().size();
    // The user zooms by hand; then the other viewer sends the slide again, now a tall one.
    m_mod->GetApp().SetZoom(static_cast<long>(shown->GetDocumentId()), 15000);
    HostPumpFor(10);
    ASSERT_DOUBLE_EQ(shown->GetZoom(), 1.5);
    m_calls.clear();
    ASSERT_NO_FATAL_FAILURE(send(12240, 15840));
    HostPumpFor(10);
    // The same document shows the new slide, fitted across the view's width.
    EXPECT_EQ(m_app->GetDocuments().size(), documents);
    ASSERT_EQ(Active(), shown);
    ASSERT_EQ(shown->GetPageCount(), 1);
    CPDPage* page = shown->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHeight(), 15840);
    const std::vector<LONG> fits = JourneyHeardFits(m_calls);
    ASSERT_FALSE(fits.empty());
    EXPECT_EQ(fits.back(), -1);
    const double refreshed = shown->GetZoom();
    m_mod->GetApp().SetZoom(static_cast<long>(shown->GetDocumentId()), -2);
    HostPumpFor(10);
    const double whole = shown->GetZoom();
    m_mod->GetApp().SetZoom(static_cast<long>(shown->GetDocumentId()), -1);
    HostPumpFor(10);
    EXPECT_DOUBLE_EQ(refreshed, shown->GetZoom());
    EXPECT_GT(refreshed, whole + 0.01);
    // A slide of another source is a document of its own.
    const std::string other = m_folder + "/other.ppt";
    std::vector<BYTE> bytes = JourneyHandOverRecord(other, 14400, 10800);
    ASSERT_FALSE(bytes.empty());
    HandOverImporterRecord(bytes);
    EXPECT_EQ(m_app->GetDocuments().size(), documents + 1);
    EXPECT_NE(Active(), shown);
    // So is a slide of the same name from another folder: the one shown keeps its page.
    CPDDocument* first = Active();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetPageCount(), 1);
    ASSERT_EQ(first->LoadPage(0, false)->GetHeight(), 10800);
    std::vector<BYTE> elsewhere = JourneyHandOverRecord(m_folder + "/elsewhere/other.ppt", 12240, 15840);
    ASSERT_FALSE(elsewhere.empty());
    HandOverImporterRecord(elsewhere);
    EXPECT_EQ(m_app->GetDocuments().size(), documents + 2);
    ASSERT_EQ(first->GetPageCount(), 1);
    CPDPage* kept = first->LoadPage(0, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetHeight(), 10800);
}

TEST_F(ViewerJourney, ADocumentSwitchedToDuringTheShowGetsItsOwnViewBackAtTheEnd) {
    const DWORD sample = OpenSample();
    const std::string path = JourneyWriteDocument(m_folder + "/second.kvf", 14400, 8100);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* second = Active();
    ASSERT_NE(second, nullptr);
    const auto id = static_cast<long>(second->GetDocumentId());
    // The user's own zoom on the second document: past the largest, so held there without a fit.
    m_mod->GetApp().SetZoom(id, 45000);
    HostPumpFor(10);
    ASSERT_DOUBLE_EQ(second->GetZoom(), 4.0);
    const int fitBefore = second->m_fitMode;
    ASSERT_EQ(fitBefore, kDvFitNone);
    // The show starts on the sample; the host switches to the second document in it.
    m_mod->GetApp().SwitchDocument(sample, 1);
    HostPumpFor(10);
    m_mod->GetApp().SetAnnotationState(0, 0);
    HostPumpFor(50);
    HWND show = m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN);
    ASSERT_NE(show, nullptr);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(id), 1);
    HostPumpFor(50);
    ASSERT_EQ(Active(), second);
    ASSERT_TRUE(m_app->IsFullScreenViewVisible());
    EXPECT_EQ(second->GetActiveView()->m_hWnd, show);
    EXPECT_EQ(m_app->GetContext().m_presentationMode, 2);
    // In the show the document fills the screen.
    EXPECT_LT(second->GetZoom(), 3.0);
    // The show ends: the second document is shown as the user left it.
    m_mod->GetApp().SelectViewMode(id, PD_VIEW_NORMAL, 0);
    HostPumpFor(50);
    EXPECT_EQ(m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN), nullptr);
    ASSERT_EQ(Active(), second);
    EXPECT_EQ(second->GetActiveView(), m_app->GetPageView());
    EXPECT_DOUBLE_EQ(second->GetZoom(), 4.0);
    EXPECT_EQ(second->m_fitMode, fitBefore);
}

TEST_F(ViewerJourney, TheWhiteboardIsFittedByThePresentationModeUntilItHasAFitOfItsOwn) {
    OpenSample();
    ASSERT_NE(m_app->GetContext().m_presentationMode, 0);
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    ASSERT_EQ(whiteboard->m_fitMode, -1);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(whiteboard->GetDocumentId()), 1);
    HostPumpFor(10);
    ASSERT_EQ(Active(), whiteboard);
    ASSERT_DOUBLE_EQ(whiteboard->GetZoom(), 1.0);
    // The host's window grows: the board is laid out anew, by the presentation mode.
    MoveWindow(m_parent, 0, 0, 900, 700, TRUE);
    RECT client{};
    GetClientRect(m_parent, &client);
    MoveWindow(m_mod->GetHWnd(), 0, 0, client.right, client.bottom, TRUE);
    HostPumpFor(20);
    // The sample made the application's mode fit width: the board's page of the usual size
    // (it has none of its own yet) spans the view, which the vertical bar (it is taller)
    // stands beside.
    ASSERT_EQ(m_app->GetContext().m_presentationMode, kDvFitWidth);
    HWND view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    RECT area{};
    GetClientRect(view, &area);
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    EXPECT_NE(whiteboard->GetZoom(), 1.0);
    EXPECT_NEAR(whiteboard->GetZoom() * 12240 * dpiX / 1440.0, area.right, 1.0);
    EXPECT_NE(GetWindowLongA(m_app->GetMainFrame()->GetBarWindow(), GWL_STYLE) & WS_VSCROLL, 0);
    // The view lies inside the bars: the main frame's width less the border's two pixels
    // each side and the bar.
    EXPECT_EQ(area.right, client.right - 4 - GetSystemMetrics(SM_CXVSCROLL));
    // The board keeps its zoom from then on: its own mode is "none".
    EXPECT_EQ(whiteboard->m_fitMode, kDvFitNone);
}

TEST_F(ViewerJourney, ThePresentersShowIsFollowedUnlessTheApplicationLocksItsShow) {
    const DWORD id = OpenSample();
    CDvRemoteView* remote = m_app->GetRemoteView();
    ASSERT_NE(remote, nullptr);
    constexpr DWORD kPresenterNode = 4242;
    // The presenter's view command, as it arrives over the session.
    auto receive = [&](BYTE action) {
        CPDViewCommandPdu message;
        message.m_action = action;
        message.m_documentId = id;
        message.m_page = 0;
        std::vector<BYTE> block = MessageBlock(message);
        remote->OnSharingData(2, block.data(), static_cast<int>(block.size()), kPresenterNode);
        HostPumpFor(30);
    };
    CPDApp& host = m_mod->GetApp();
    // While the application holds its show as it is, the presenter's start is not followed.
    m_app->m_fullScreenLock = 1;
    receive(1);
    EXPECT_EQ(host.GetPDWindow(PD_WND_FULLSCREEN), nullptr);
    m_app->m_fullScreenLock = 0;
    receive(1);
    HWND show = host.GetPDWindow(PD_WND_FULLSCREEN);
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(IsWindowVisible(show));
    EXPECT_EQ(m_app->m_showEnded, 0);
    // The presenter's end ends it here; the application records that it has ended.
    receive(2);
    EXPECT_EQ(host.GetPDWindow(PD_WND_FULLSCREEN), nullptr);
    EXPECT_EQ(m_app->m_showEnded, 1);
}

// The annotations a page's store holds, as "type left top right bottom", in table order.
std::vector<std::string> JourneyAnnotations(CPDDocument& document, int page) {
    std::vector<std::string> out;
    CPDPageObjectStore* store = document.FindPageObjectStore(page);
    for (WORD t = 0; store && t < store->GetTableCount(); ++t) {
        CPDObjectTable* table = store->GetTable(t);
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            CPDObject* object = table->GetEntry(i)->object;
            if (!object) {
                continue;
            }
            RECT box{};
            object->GetBoundRect(&box);
            out.push_back(std::to_string(object->GetType()) + " " + std::to_string(box.left) + " " +
                          std::to_string(box.top) + " " + std::to_string(box.right) + " " + std::to_string(box.bottom));
        }
    }
    return out;
}

// One user's journey through the host's entry points: the document opens fitted, the host
// turns to a slide, the page is zoomed and fitted again, a rectangle is drawn with the
// host's tool, the document is saved through Save As and printed twice over two pages. What
// is checked is what the user has: the zoom the host heard, the file and its drawing, and
// the printed pages.
TEST_F(ViewerJourney, AUsersJourneyEndsInTheSavedDrawingAndThePrintedPages) {
    m_calls.clear();
    const DWORD id = OpenSample();
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    // Fitted as it opened: the sample's tall pages whole.
    std::vector<LONG> fits = JourneyHeardFits(m_calls);
    ASSERT_FALSE(fits.empty());
    EXPECT_EQ(fits.front(), -2);
    host.SelectSlide(static_cast<long>(id), 1);
    HostPumpFor(50);
    ASSERT_EQ(document->GetCurrentPageNumber(), 1);
    HWND view = PageViewWindow();
    ASSERT_NE(view, nullptr);
    SendMessageA(view, WM_COMMAND, 10111, 0);
    EXPECT_FLOAT_EQ(document->GetPageZoomState(1).m_zoom, 1.2f);
    host.SetZoom(static_cast<long>(id), -1);
    host.SetZoom(static_cast<long>(id), -2);
    HostPumpFor(20);
    long state = 0;
    host.GetAnnotationState(5, &state);
    EXPECT_EQ(state, 3);

    // A rectangle dragged with the host's rectangle tool, beside what the page holds.
    const std::vector<std::string> before = JourneyAnnotations(*document, 1);
    host.SetCurrentTool(static_cast<PDToolType>(7));
    auto mouse = [&](UINT message, int x, int y) {
        POINT p{x, y};
        ClientToScreen(view, &p);
        pd::user::injectMouse(message, p);
        pd::user::pumpMessages();
    };
    mouse(WM_LBUTTONDOWN, 60, 60);
    mouse(WM_MOUSEMOVE, 140, 110);
    mouse(WM_LBUTTONUP, 140, 110);
    host.SetCurrentTool(PD_TOOL_NONE);
    const std::vector<std::string> drawn = JourneyAnnotations(*document, 1);
    ASSERT_EQ(drawn.size(), before.size() + 1);
    EXPECT_EQ(drawn.back().rfind("65 ", 0), 0u) << drawn.back();

    // Save As, answered as the user answers the dialog; the file holds the drawing.
    JourneySaveAs(m_mod->GetHWnd(), m_folder + "/journey");
    const std::string saved = m_folder + "/journey.kvf";
    ASSERT_TRUE(std::filesystem::exists(saved));
    ASSERT_EQ(host.OpenDocument(saved.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* reopened = Active();
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened, document);
    EXPECT_EQ(reopened->GetPageCount(), document->GetPageCount());
    EXPECT_EQ(JourneyAnnotations(*reopened, 1), drawn);
    EXPECT_EQ(JourneyAnnotations(*reopened, 0), JourneyAnnotations(*document, 0));

    // Pages 2 to 3, two copies, through the print dialog.
    host.SwitchDocument(id, 1);
    const std::string printed = m_folder + "/journey.pdf";
    JourneyPrintTwoPagesTwice(host, id, *document, printed);
    EXPECT_EQ(PdfPageCount(printed), 4);
}

// The GDI+ library that drawing a page starts (a dashed outline is stroked through it) is shut
// down with the token its start gave and let go when the viewer's window shuts down. A
// stand-in library records the calls it gets.
TEST_F(ViewerJourney, TheDrawingsGdiPlusIsShutDownWithTheWindow) {
    char self[MAX_PATH] = {};
    const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    const std::string folder = exe.substr(0, exe.rfind('/') + 1) + "fake_gdiplus/";
    const std::string library = folder + kGdiPlusSystemLibrary;
    const char* previous = getenv("PD_GDIPLUS_DIR");
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    setenv("PD_GDIPLUS_DIR", folder.c_str(), 1);
    struct Restore {
        const std::optional<std::string>& kept;
        ~Restore() { kept ? setenv("PD_GDIPLUS_DIR", kept->c_str(), 1) : unsetenv("PD_GDIPLUS_DIR"); }
    } restore{kept};
    // A library an earlier test's drawing loaded goes first, so this drawing loads the stand-in.
    UnloadGdiPlus();
    ASSERT_EQ(GetModuleHandleA(library.c_str()), nullptr);

    const std::string path = m_folder + "/dashed.kvf";
    {
        CPDDocument document(nullptr);
        CPDPage* page = document.NewPage();
        ASSERT_NE(page, nullptr);
        page->SetSize(kJourneyPageWidth, kJourneyPageHeight);
        JourneyAddBox(document, *page, {1000, 1000, 4000, 3000}, &kJourneyGreen, &kJourneyBlue, nullptr, 4);
        document.SaveWorkingPage();
        ASSERT_TRUE(document.SaveFile(path.c_str(), 0));
    }
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SwitchDocument(static_cast<DWORD>(document->GetDocumentId()), 1);
    HostPumpFor(20);
    ASSERT_NE(PageViewWindow(), nullptr);
    RedrawWindow(PageViewWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HostPumpFor(20);
    // A reference of the test's own keeps the stand-in's record readable after the viewer's goes.
    HMODULE held = LoadLibraryA(library.c_str());
    ASSERT_NE(held, nullptr);
    using CallsFn = const char* (*)();
    const auto calls = reinterpret_cast<CallsFn>(reinterpret_cast<void (*)()>(GetProcAddress(held, "FakeGdiPlusCalls")));
    ASSERT_NE(calls, nullptr);
    const std::string drawn = calls();
    EXPECT_EQ(drawn.rfind("GdiplusStartup", 0), 0u) << drawn;
    EXPECT_EQ(drawn.find("GdiplusShutdown"), std::string::npos) << drawn;

    m_mod->DestroyWindow();
    // The stand-in's start gave token 77; a shutdown with another token is recorded as bad.
    EXPECT_EQ(std::string(calls()), drawn + ",GdiplusShutdown");
    FreeLibrary(held);
    EXPECT_EQ(GetModuleHandleA(library.c_str()), nullptr);
}

}  // namespace

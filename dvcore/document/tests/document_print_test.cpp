// A document printed on its own print thread to the PDF printer: its pages read back from
// the page-data file in the chosen order, Cancel on the progress dialog, refused jobs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document_fixture.h"
#include "page_print.h"

namespace {

// Six pages leave some on both sides of the range 3 to 5, so a job that ignored either end of the
// range would show. BuildNumberedDocument writes the number as a single digit, so this can't go
// above 9.
constexpr int kDocPrintPages = 6;

// The print dialog's answer is scripted; Cancel is pressed while one page of the job prints.
class ScriptedPrintHost final : public IPDPrintHost {
public:
    // Stands in for the dialog: notes what was offered, hands back the scripted choice and opens a
    // device context that prints into m_output. It reports success only if that context could be
    // created.
    bool ChoosePrinter(int pageCount, int page, PDPrintChoice& choice, HDC& dc, std::string& name) override {
        m_offered = {pageCount, page};
        choice = m_choice;
        name = m_printerName;
        dc = CreateDCA("WINSPOOL", "PDF Printer", m_output.c_str(), nullptr);
        return dc != nullptr;
    }
    bool IsDialogOpen() override { return false; }
    void ShowMessage(UINT id, UINT flags) override {
        // Messages can come from the job's thread as well as the caller's, so the vector is
        // changed under the lock. The tests read it after WaitForPrint, when no job is left to add
        // to it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({id, flags});
    }
    void BeginProgress() override {
        // This runs on the thread that prints, so the current thread's priority is the job's.
        m_priority.store(GetThreadPriority(GetCurrentThread()));
        ++m_progressShown;
    }
    bool IsCancelled() override { return m_cancelled.load(); }
    void EndProgress() override { ++m_progressEnded; }
    void ShowProgress(bool shown) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.push_back(shown);
    }
    // Called with true as a page starts to print. That call counts the page, raises Cancel when
    // the count reaches m_cancelOnPage, and waits while m_hold is set. A call with false does none
    // of this.
    void SetPrinting(bool printing) override {
        // The count rises before it is compared, so 2 means the second page of the job, whatever
        // its number in the document. The default of -1 is never reached, as the count goes up
        // from 0.
        if (printing && ++m_pagesPrinting == m_cancelOnPage) {
            m_cancelled.store(true);
        }
        // Since the page was counted above, a test can see that the job has arrived here before it
        // lets it go on.
        while (printing && m_hold.load()) {
            Sleep(1);
        }
    }

    PDPrintChoice m_choice;
    std::string m_printerName = "PDF Printer";
    std::string m_output;
    int m_cancelOnPage = -1;
    // Page count and preset page as the dialog got them. It stays at 0, 0 if the dialog was not
    // asked.
    std::pair<int, int> m_offered{0, 0};
    // The job's thread and the test's thread both use these values while a job runs, hence the
    // atomics.
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_pagesPrinting{0};
    std::atomic<int> m_progressShown{0};
    std::atomic<int> m_progressEnded{0};
    // The job thread's priority as the job starts.
    std::atomic<int> m_priority{THREAD_PRIORITY_ERROR_RETURN};
    std::mutex m_mutex;
    std::vector<std::pair<UINT, UINT>> m_messages;
    std::vector<bool> m_shown;
    // The job waits on its first page while this is set.
    std::atomic<bool> m_hold{false};
};

// Each page carries its number as a text note, which the printer keeps as text.
void BuildNumberedDocument(CPDDocument& doc, int pages) {
    for (int i = 0; i < pages; ++i) {
        CPDPage* page = doc.NewPage();
        ASSERT_NE(page, nullptr);
        page->SetSize(12240, 15840);
        auto* note = new CPDAnnoText();
        PDAnnoTextRecord record;
        record.x = 1440;
        record.y = 1440;
        record.fontHeight = 480;
        record.weight = 400;
        note->SetRecord(record);
        note->SetFaceName(u"DejaVu Sans");
        // Index 0 becomes "Sheet 1", so the text matches the one-based page numbers of the print
        // range.
        note->SetText(u"Sheet " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
        note->SetOwnerId(doc.GetLocalUser());
        note->SetDocument(&doc);
        CPDPageObjectStore* store = doc.FindPageObjectStore(page->GetPageNumber());
        ASSERT_NE(store, nullptr);
        store->AddObject(note);
        // The page is saved once its note is in the store, because printing reads the pages back
        // from the page-data file.
        ASSERT_TRUE(doc.SaveWorkingPage());
    }
}

// Returns the text of each printed page, in order. pdftotext ends a page with a form feed, so
// "Sheet 3\n\fSheet 4\n\f" becomes "Sheet 3" and "Sheet 4". Blanks and newlines around the text
// are trimmed, as -layout pads it to its place on the page.
std::vector<std::string> DocPrintedTexts(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string cmd = "pdftotext -layout " + pdf + " " + txt;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(txt, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> pages;
    std::stringstream split(all);
    for (std::string page; std::getline(split, page, '\f');) {
        const size_t a = page.find_first_not_of(" \n");
        const size_t b = page.find_last_not_of(" \n");
        // A page without text finds no first character and is kept as an empty string, so the
        // pages after it hold their positions.
        pages.push_back(a == std::string::npos ? "" : page.substr(a, b - a + 1));
    }
    // Empty pages at the end are dropped, and with them a blank last sheet of the job. Empty pages
    // between others remain and would fail the comparison.
    while (!pages.empty() && pages.back().empty()) {
        pages.pop_back();
    }
    return pages;
}

class DocumentPrint : public ::testing::Test {
protected:
    void SetUp() override {
        BuildNumberedDocument(m_doc, kDocPrintPages);
        PDSetPrintHost(&m_host);
    }
    void TearDown() override {
        // A test that stops early may leave the job waiting in SetPrinting, and WaitForPrint would
        // then not return. The hold is therefore released first, and the host is withdrawn only
        // after the job has ended, because the job calls it.
        m_host.m_hold = false;
        m_doc.WaitForPrint();
        PDSetPrintHost(nullptr);
    }
    std::string Output(const char* name) {
        std::string pdf = ::testing::TempDir() + "/doc_print_" + name + ".pdf";
        // Removes what an earlier run left, so a file found afterwards was written by this job.
        std::remove(pdf.c_str());
        return pdf;
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    ScriptedPrintHost m_host;
};

TEST_F(DocumentPrint, PrintThreadPrintsTheRangeInCopiesOrCancelsAfterTheCurrentPage) {
    struct Case {
        const char* name;
        int cancelOnPage;
        std::vector<std::string> printed;
    } cases[] = {
        {"copies", -1, {"Sheet 3", "Sheet 4", "Sheet 5", "Sheet 3", "Sheet 4", "Sheet 5"}},
        // The second page of the job is page 4.
        {"cancel_on_4", 2, {"Sheet 3", "Sheet 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two copies of pages 3 to 5. The pages come out as 3, 4, 5, 3, 4, 5, each copy complete
        // before the next. With Cancel on the second page, page 4 is still finished and the rest
        // of both copies is dropped.
        m_host.m_choice = {2, false, 3, 5, nullptr};
        m_host.m_output = Output(c.name);
        m_host.m_cancelOnPage = c.cancelOnPage;
        // The host lives through both cases, so its counters start afresh. Left at 6 after the
        // first case, m_pagesPrinting would go on to 7 and never meet the 2 of the second.
        m_host.m_cancelled = false;
        m_host.m_pagesPrinting = 0;
        m_host.m_progressShown = 0;
        m_host.m_progressEnded = 0;
        ASSERT_TRUE(m_doc.StartPrintThread());
        m_doc.WaitForPrint();
        EXPECT_FALSE(m_doc.IsPrinting());
        // The dialog offers every page, preset to the first while none is current.
        ASSERT_LT(m_doc.GetCurrentPageNumber(), 0);
        EXPECT_EQ(m_host.m_offered, std::make_pair(kDocPrintPages, 1));
        EXPECT_EQ(m_host.m_progressShown.load(), 1);
        EXPECT_EQ(m_host.m_progressEnded.load(), 1);
        // Readable text means the document was ended, also after Cancel.
        EXPECT_EQ(DocPrintedTexts(m_host.m_output), c.printed);
        EXPECT_TRUE(m_host.m_messages.empty());
    }
}

// Two refusals at different points. A folder that doesn't exist stops the job after its progress
// has begun, while the capture printer is turned down by its name before there is a job.
// StartPrintThread returns true in both, so true doesn't mean that something was printed.
TEST_F(DocumentPrint, RefusedJobsTellWhyAndPrintNothing) {
    struct Case {
        const char* name;
        const char* printer;
        const char* output;
        UINT message;
        UINT flags;
        int progress;
    } cases[] = {
        {"refused_start", "PDF Printer", "/nonexistent-folder/out.pdf", kPDMsgPrinterRefused, 0, 1},
        {"capture", "orvane document loader 2", nullptr, kPDMsgCapturePrinter, MB_ICONEXCLAMATION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.m_choice = {1, true, 1, 1, nullptr};
        m_host.m_printerName = c.printer;
        // A case without an output path gets a writable one, so the printer's name is the one
        // reason left for the refusal.
        m_host.m_output = c.output ? c.output : Output(c.name);
        m_host.m_messages.clear();
        m_host.m_progressShown = 0;
        m_host.m_pagesPrinting = 0;
        ASSERT_TRUE(m_doc.StartPrintThread());
        m_doc.WaitForPrint();
        // Comparing the whole list also fails on a second message for the same refusal.
        EXPECT_EQ(m_host.m_messages, (std::vector<std::pair<UINT, UINT>>{{c.message, c.flags}}));
        // The capture printer gets no thread, so no progress dialog.
        EXPECT_EQ(m_host.m_progressShown.load(), c.progress);
        EXPECT_EQ(m_host.m_pagesPrinting.load(), 0);
        // For the capture printer the path was usable, so a missing file shows that no output was
        // started.
        if (!c.output) {
            EXPECT_EQ(GetFileAttributesA(m_host.m_output.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(DocumentPrint, ProgressDialogIsShownAndHiddenOnlyWhileTheJobRuns) {
    m_host.m_choice = {1, false, 1, 2, nullptr};
    m_host.m_output = Output("progress");
    // No job runs yet, so this call must not reach the host. The same holds for the last call,
    // after the job. Of the four calls the host hears the middle two, as false and true.
    m_doc.ShowProgressWindow(true);
    m_host.m_hold = true;
    ASSERT_TRUE(m_doc.StartPrintThread());
    // Waits until the job has counted its first page. From there m_hold keeps it running, so the
    // two calls below are certain to fall within the job.
    while (m_host.m_pagesPrinting.load() == 0) {
        Sleep(1);
    }
    EXPECT_TRUE(m_doc.IsPrinting());
    m_doc.ShowProgressWindow(false);
    m_doc.ShowProgressWindow(true);
    m_host.m_hold = false;
    m_doc.WaitForPrint();
    m_doc.ShowProgressWindow(false);
    EXPECT_EQ(m_host.m_shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(DocPrintedTexts(m_host.m_output), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));
}

// Pixels of the first printed page, rasterised by poppler, whose colour is mostly green.
int GreenPixelsOfFirstPage(const std::string& pdf) {
    const std::string stem = pdf + ".raster";
    // The low resolution keeps the picture small, and -singlefile writes stem.ppm without a page
    // number in the name.
    const std::string cmd = "pdftoppm -r 40 -f 1 -l 1 -singlefile " + pdf + " " + stem;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Skips the one whitespace byte between the header and the pixels. Another formatted read
    // could also swallow pixel bytes that happen to look like whitespace.
    in.get();
    EXPECT_EQ(magic, "P6");
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    int green = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // Adds 1 for a pixel with strong green and little red and blue. White has too much red and
        // blue and black too little green, so paper and plain text don't count.
        green += rgb[i + 1] > 120 && rgb[i] < 90 && rgb[i + 2] < 90;
    }
    return green;
}

// A participant's pointer shows where they point on the screen; paper gets the page and
// its other annotations only. The job runs at the lowest priority.
TEST_F(DocumentPrint, PointersArePrintedNeitherByTheDocumentsJobNorAtNormalPriority) {
    auto* pointer = new CPDAnnoPointer();
    PDPointerRecord record;
    // Green of 192, above the limit of 120, with the other channels under 90, so the pointer's
    // colour is one that both pixel counts recognise.
    record.color[1] = 0xC0;
    record.x = 7000;
    record.y = 7000;
    pointer->SetRecord(record);
    pointer->SetName(u"Pat Pointer");
    pointer->SetOwnerId(m_doc.GetLocalUser());
    pointer->SetDocument(&m_doc);
    CPDPageObjectStore* store = m_doc.FindPageObjectStore(0);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(store->AddLooseObject(pointer), 0u);

    // On the screen the same store draws the pointer in its colour.
    HDC screen = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 1224;
    // A negative height puts the top row first. At 32 bits a pixel the rows have no padding, so
    // the loop below can walk the picture as one run of pixels.
    info.bmiHeader.biHeight = -1584;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(screen, bitmap);
    PatBlt(screen, 0, 0, 1224, 1584, WHITENESS);
    // In this mode both extents can be set freely. 12240 units on 1224 pixels make 10 units a
    // pixel, so the pointer's position of 7000 falls at pixel 700, well inside the bitmap.
    SetMapMode(screen, MM_ANISOTROPIC);
    SetWindowExtEx(screen, 12240, 15840, nullptr);
    SetViewportExtEx(screen, 1224, 1584, nullptr);
    store->Draw(&screen, true);
    // GDI may batch its drawing. The flush completes it before the bits are read directly from
    // memory.
    GdiFlush();
    int shown = 0;
    const auto* pixel = static_cast<const BYTE*>(bits);
    for (int i = 0; i < 1224 * 1584; ++i, pixel += 4) {
        // The bytes of a pixel are blue, green, red and one unused, the reverse of the PPM's
        // order, but the limits are those of GreenPixelsOfFirstPage.
        shown += pixel[1] > 120 && pixel[0] < 90 && pixel[2] < 90;
    }
    // A bitmap can't be deleted properly while it is selected into a device context, so the old
    // one goes back first.
    SelectObject(screen, old);
    DeleteObject(bitmap);
    DeleteDC(screen);
    // Shows that the store does hold a visible pointer. Without this the count of 0 on paper would
    // prove nothing.
    EXPECT_GT(shown, 20);

    m_host.m_choice = {1, false, 1, 1, nullptr};
    m_host.m_output = Output("pointer");
    ASSERT_TRUE(m_doc.StartPrintThread());
    m_doc.WaitForPrint();
    EXPECT_EQ(m_host.m_priority.load(), THREAD_PRIORITY_LOWEST);
    // The note is still printed, so the missing green comes from leaving out the pointer and not
    // from an empty page.
    EXPECT_EQ(DocPrintedTexts(m_host.m_output), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_EQ(GreenPixelsOfFirstPage(m_host.m_output), 0);
}

TEST(DocumentPrintEmpty, DocumentWithoutPagesIsRefusedBeforeTheDialog) {
    TestApp app;
    CPDDocument doc(&app);
    ScriptedPrintHost host;
    PDSetPrintHost(&host);
    EXPECT_TRUE(doc.StartPrintThread());
    doc.WaitForPrint();
    // The host is a local here and there is no fixture to withdraw it, so this is done before it
    // goes out of scope.
    PDSetPrintHost(nullptr);
    EXPECT_EQ(host.m_messages, (std::vector<std::pair<UINT, UINT>>{{kPDMsgNoPagesToPrint, 0}}));
    // Still the initial pair, so ChoosePrinter was not called: the refusal comes before a printer
    // can be chosen.
    EXPECT_EQ(host.m_offered, std::make_pair(0, 0));
    EXPECT_EQ(host.m_progressShown.load(), 0);
}

}  // namespace

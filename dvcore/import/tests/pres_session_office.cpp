/*
 * Runs a CPPTAutomation session against a real office program and checks that it opens, finds
 * again and reopens a presentation. The test writes a small flat OpenDocument file with one titled
 * slide per entry of a shared title list, opens it through the session, and reads the titles back
 * slide by slide. It then watches the office's own count of open presentations across later
 * openings. The office belongs to a shared test environment, so counts are compared with the one
 * before, and the process must outlive the session.
 */
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "officekit.h"
#include "pres_automation.h"
#include "pres_office_env.h"

namespace {

// Calls presOfficeEnv while the globals are set up, before main runs; the pointer itself is not
// read again, hence the attribute.
[[maybe_unused]] PresOfficeEnv* const g_presSessionEnv = presOfficeEnv();

const char* const kPresSessionTitles[] = {"Opening", "Middle", "Closing"};

// ASCII is enough for the titles: a UTF-16 unit from 0x80 up becomes one question mark, and a null
// BSTR gives an empty string.
std::string presSessionUtf8(BSTR s) {
    std::string out;
    for (UINT i = 0; s && i < SysStringLen(s); ++i) out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

void writePresSessionSample(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
           "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:body><office:presentation>";
    for (const char* title : kPresSessionTitles)
        out << "<draw:page><draw:frame presentation:class=\"title\" svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" "
               "svg:height=\"3cm\"><draw:text-box><text:p>"
            << title << "</text:p></draw:text-box></draw:frame></draw:page>";
    out << "</office:presentation></office:body></office:document>\n";
}

std::vector<std::string> presSessionTitles(CPPTAutomation& session) {
    std::vector<std::string> titles;
    EXPECT_TRUE(session.GetSlides());
    int count = session.GetSlidesCount();
    for (int i = 1; i <= count; ++i) {
        EXPECT_TRUE(session.CallRange(i));
        IDispatch* shapes = nullptr;
        // A slide whose title cannot be reached still adds an entry, so the result keeps one per
        // slide and a mismatch shows at its place.
        std::string title = "<none>";
        if (CPPTAutomation::GetShapes(session.SlideRange(), &shapes) && CPPTAutomation::GetShapesCount(shapes) >= 1) {
            IDispatch* shape = nullptr;
            IDispatch* frame = nullptr;
            IDispatch* range = nullptr;
            if (CPPTAutomation::CallShapesItem(1, shapes, &shape) && CPPTAutomation::GetTextFrame(shape, &frame) &&
                CPPTAutomation::GetTextRange(frame, &range)) {
                BSTR text = CPPTAutomation::GetText(range);
                title = presSessionUtf8(text);
                SysFreeString(text);
            }
            // The calls above stop at the first that fails, so the later ones of the three may
            // still be null.
            for (IDispatch* d : {range, frame, shape})
                if (d) d->Release();
        }
        if (shapes) shapes->Release();
        titles.push_back(title);
    }
    session.ReleaseSlide();
    session.ReleaseSlides();
    return titles;
}

TEST(PresSessionOffice, OpensFindsAndReopensThroughTheOffice) {
    const std::string dir = presOfficeEnv()->Folder();
    std::string path = dir + "/talk.fodp";
    writePresSessionSample(path);
    std::string upper = path;
    // Only the part after the last slash changes, talk.fodp to TALK.FODP, so the folder still
    // exists on a case-sensitive disk.
    for (size_t i = upper.rfind('/') + 1; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    CPPTAutomation session;
    EXPECT_EQ(session.InstalledVersion(), 12);
    ASSERT_EQ(session.StartPresentationProgram(), 0);
    // The running program serves this session too.
    int helper = 0;
    int office = 0;
    ASSERT_TRUE(OfficeKitProcessIds(session.Application(), &helper, &office));
    EXPECT_EQ(office, presOfficeEnv()->OfficePid());
    ASSERT_TRUE(session.GetPresentations());
    IDispatch* presentations = CPPTAutomation::GetObjectByName(session.Application(), "Presentations");
    ASSERT_NE(presentations, nullptr);
    LONG before = 0;
    EXPECT_TRUE(CPPTAutomation::GetLongByName(&before, "Count", presentations));
    EXPECT_FALSE(session.OpenPresentation((dir + "/absent.odp").c_str(), false, false));
    ASSERT_TRUE(session.OpenPresentation(path.c_str(), false, false));
    EXPECT_EQ(presSessionTitles(session),
              std::vector<std::string>(std::begin(kPresSessionTitles), std::end(kPresSessionTitles)));
    IDispatch* firstOpen = session.Presentation();
    // A reference of the test's own keeps the object usable for the GetName call after the session
    // has closed it.
    firstOpen->AddRef();
    // The same file named in other letter case is found among the open ones, not opened again
    // (a file of that name does not exist).
    ASSERT_TRUE(session.OpenPresentation(upper.c_str(), false, false));
    LONG count = 0;
    EXPECT_TRUE(CPPTAutomation::GetLongByName(&count, "Count", presentations));
    EXPECT_EQ(count, before + 1);
    // Close first: closed, then opened again.
    ASSERT_TRUE(session.OpenPresentation(path.c_str(), false, true));
    EXPECT_TRUE(CPPTAutomation::GetLongByName(&count, "Count", presentations));
    // One closed and one opened leave the count where it was.
    EXPECT_EQ(count, before + 1);
    BSTR name = CPPTAutomation::GetName(firstOpen);  // the closed one is gone
    EXPECT_EQ(name, nullptr);
    SysFreeString(name);
    EXPECT_EQ(presSessionTitles(session).size(), 3u);
    firstOpen->Release();
    presentations->Release();
    session.Reset();
    // Signal 0 sends nothing and just tests that the process exists.
    EXPECT_EQ(kill(office, 0), 0);  // still held by the program's other clients
}

}  // namespace

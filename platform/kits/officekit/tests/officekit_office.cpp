/*
 * Exercises the PowerPoint.Application automation class from a client's side: members are looked
 * up by name and called through IDispatch, and the answers are compared with documents the tests
 * write themselves. officeInvoke carries the member calls, and small typed readers built on it
 * turn a failed call into a value the checks reject. The OfficeKitSession tests share one running
 * office, so each must close the presentations it opens; the lifetime and vector tests register
 * the class for themselves. Copies are checked by parsing the Windows metafile on the clipboard,
 * and cleanup by looking at process ids, /proc and the temporary folder.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "officekit.h"
#include "win32/registry.h"
#include <windows.h>

namespace {

// Slide titles of the presentation written below; the last is Hebrew ("shalom").
const char* const kOfficeTitles[] = {"First", "Second", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"};

// Makes a new folder under TMPDIR, or under /tmp when that is unset or empty. mkdtemp rewrites the
// six X's in place, so the pattern goes into a writable buffer with its own terminating null. An
// empty string means failure; otherwise the caller has to remove the folder.
std::string officeTestDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/officekit_test.XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back(0);
    return mkdtemp(dir.data()) ? std::string(dir.data()) : std::string();
}

// Writes a presentation as one flat XML file. The title frame comes first on each page, so Item(1)
// of a slide's shapes is its title and an extra shape is Item(2): slides 1 and 2 have two shapes,
// slide 3 has one. The tests rely on these counts and positions.
void writeOfficeSample(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
           "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:body><office:presentation>";
    int n = 0;
    for (const char* title : kOfficeTitles) {
        // n is raised while the page name is written, so from here on it is the slide's number
        // counted from 1, and the tests of n below pick the first and second slide.
        out << "<draw:page draw:name=\"page" << ++n << "\">"
            << "<draw:frame presentation:class=\"title\" svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" "
               "svg:height=\"3cm\"><draw:text-box><text:p>"
            << title << "</text:p></draw:text-box></draw:frame>";
        if (n == 1)
            out << "<draw:rect svg:x=\"2.54cm\" svg:y=\"5.08cm\" svg:width=\"5.08cm\" svg:height=\"2.54cm\"/>";
        // A drawn outline of no preset kind, as a .pptx freeform comes in: 2 x 1 in at (1 in, 2 in).
        if (n == 2)
            out << "<draw:custom-shape svg:x=\"1in\" svg:y=\"2in\" svg:width=\"2in\" svg:height=\"1in\">"
                   "<draw:enhanced-geometry svg:viewBox=\"0 0 1000 500\" draw:type=\"non-primitive\" "
                   "draw:enhanced-path=\"M 0 500 C 200 0 400 0 500 250 L 1000 500 Z N\"/></draw:custom-shape>";
        out << "</draw:page>";
    }
    out << "</office:presentation></office:body></office:document>\n";
}

// Gives each byte one code unit of the same value, with no UTF-8 decoding, which is the right text
// for ASCII paths. The cast to unsigned char keeps a byte such as 0xE9 from being sign-extended to
// 0xFFE9.
std::u16string officeWide(const std::string& s) {
    std::u16string w;
    for (char c : s) w.push_back(static_cast<unsigned char>(c));
    return w;
}

// Encodes each UTF-16 unit by itself in one to three bytes; surrogate pairs are not joined, and
// the titles used here need none. The Hebrew letter U+05E9, for example, gives 0xC0 | 0x17 = D7
// and 0x80 | 0x29 = A9, the first two bytes of the third title. The length comes from the BSTR,
// not from a terminator, so a null BSTR gives an empty string.
std::string officeUtf8(BSTR s) {
    std::string out;
    for (UINT i = 0; i < SysStringLen(s); ++i) {
        uint32_t c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Looks the member up and invokes it as a caller of the automation model does.
HRESULT officeInvoke(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args,
                     VARIANT* result) {
    DISPID id = 0;
    auto* wideName = const_cast<LPOLESTR>(name);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &wideName, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // DISPPARAMS holds its arguments last first, so callers can list them in reading order: for
    // Open(file, read-only, untitled, window), element 0 of this array is the window flag. The
    // VARIANTs are copied as plain structures, so strings and objects in them still belong to the
    // caller.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put has to mark its new value as a named argument with this id; other kinds of
    // call pass no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                      static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    if (result) VariantInit(result);
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// Without arguments the member is read as a property (Slides), with arguments it is called as a
// method (Item, Open, Characters). Null stands for a failed call as well as for an answer that is
// not an object, so tests that expect a refusal simply compare with null.
IDispatch* officeObject(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {}) {
    VARIANT v;
    HRESULT hr = officeInvoke(object, name, args.empty() ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, args, &v);
    if (FAILED(hr) || v.vt != VT_DISPATCH) {
        VariantClear(&v);
        return nullptr;
    }
    // The reference held by v passes to the caller, who must release it; clearing v here would
    // drop it.
    return v.pdispVal;
}

// Reads a property that must come back as exactly VT_I4. The fallback -12345 is a value no check
// here expects, and as a count it makes loops of the form i = 1; i <= count run zero times.
LONG officeLong(IDispatch* object, const char16_t* name) {
    VARIANT v;
    if (FAILED(officeInvoke(object, name, DISPATCH_PROPERTYGET, {}, &v)) || v.vt != VT_I4) {
        VariantClear(&v);
        return -12345;
    }
    return v.lVal;
}

std::string officeText(IDispatch* object, const char16_t* name) {
    VARIANT v;
    if (FAILED(officeInvoke(object, name, DISPATCH_PROPERTYGET, {}, &v)) || v.vt != VT_BSTR) {
        VariantClear(&v);
        return "<none>";
    }
    std::string s = officeUtf8(v.bstrVal);
    VariantClear(&v);
    return s;
}

VARIANT officeI4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Automation's true is VARIANT_TRUE, which is -1 with all bits set, so a C++ bool cannot be stored
// directly.
VARIANT officeBool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The four arguments of Presentations.Open: file, read-only, untitled left out, no window.
IDispatch* officeOpen(IDispatch* presentations, const std::string& path, BSTR* keep) {
    *keep = SysAllocString(officeWide(path).c_str());
    // The file argument only borrows the string in *keep: nothing on the way clears the argument
    // VARIANTs, so the caller frees *keep once the call has returned, whether or not a
    // presentation came back.
    VARIANT file;
    VariantInit(&file);
    file.vt = VT_BSTR;
    file.bstrVal = *keep;
    VARIANT untitled;
    VariantInit(&untitled);
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how automation marks an optional argument as left out.
    // It holds the third place, so that the window flag still arrives as the fourth argument.
    untitled.vt = VT_ERROR;
    untitled.scode = DISP_E_PARAMNOTFOUND;
    return officeObject(presentations, u"Open", {file, officeBool(true), untitled, officeBool(false)});
}

// The sample opened for one test with its slide at index and that slide's shapes; closed and
// released when the test ends, whichever assertion ends it.
struct OfficeSampleSlide {
    // Walks from the presentation to the slide's shapes, each step giving null once the one before
    // it has. It makes no assertion itself, so tests check pres and shapes before they use them.
    // The index counts from 1, as Item does.
    OfficeSampleSlide(IDispatch* presentations, const std::string& dir, LONG index) {
        BSTR path = nullptr;
        pres = officeOpen(presentations, dir + "/sample.fodp", &path);
        SysFreeString(path);
        slides = pres ? officeObject(pres, u"Slides") : nullptr;
        slide = slides ? officeObject(slides, u"Item", {officeI4(index)}) : nullptr;
        shapes = slide ? officeObject(slide, u"Shapes") : nullptr;
    }
    // Drops the references into the presentation first, then closes it, then releases it. Without
    // the Close it would stay open in the office the other tests share. The check is an EXPECT
    // because a fatal assertion cannot be used in a destructor.
    ~OfficeSampleSlide() {
        for (IDispatch* d : {shapes, slide, slides})
            if (d) d->Release();
        if (!pres) return;
        EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
        pres->Release();
    }
    // A copy would release the same references and close the same presentation a second time.
    OfficeSampleSlide(const OfficeSampleSlide&) = delete;
    OfficeSampleSlide& operator=(const OfficeSampleSlide&) = delete;

    IDispatch* pres = nullptr;
    IDispatch* slides = nullptr;
    IDispatch* slide = nullptr;
    IDispatch* shapes = nullptr;
};

// The titles of every slide, from the title placeholder or else the first shape with text.
std::vector<std::string> officeSlideTitles(IDispatch* presentation) {
    // Gives one entry per slide, in slide order, so the result can be compared with the list of
    // titles as a whole. "<no title>" doubles as the loop's signal: the search over a slide's
    // shapes stops at the first text it reads, even an empty one, and a slide without text keeps
    // the marker.
    std::vector<std::string> titles;
    IDispatch* slides = officeObject(presentation, u"Slides");
    if (!slides) return titles;
    LONG count = officeLong(slides, u"Count");
    for (LONG i = 1; i <= count; ++i) {
        IDispatch* slide = officeObject(slides, u"Item", {officeI4(i)});
        IDispatch* shapes = slide ? officeObject(slide, u"Shapes") : nullptr;
        std::string title = "<no title>";
        LONG shapeCount = shapes ? officeLong(shapes, u"Count") : 0;
        for (LONG k = 1; k <= shapeCount && title == "<no title>"; ++k) {
            IDispatch* shape = officeObject(shapes, u"Item", {officeI4(k)});
            // -1 is automation's true widened to 32 bits. Shapes that cannot hold text are
            // skipped, and so is a failed read, which gives -12345.
            if (shape && officeLong(shape, u"HasTextFrame") == -1) {
                IDispatch* frame = officeObject(shape, u"TextFrame");
                IDispatch* range = frame ? officeObject(frame, u"TextRange") : nullptr;
                if (range) title = officeText(range, u"Text");
                if (range) range->Release();
                if (frame) frame->Release();
            }
            if (shape) shape->Release();
        }
        titles.push_back(title);
        if (shapes) shapes->Release();
        if (slide) slide->Release();
    }
    slides->Release();
    return titles;
}

// One office and one Presentations object serve the whole suite. State therefore carries over from
// test to test: open presentations, the clipboard and the files in s_dir. Tests close what they
// open, empty the clipboard after copying, and give the further files they write names of their
// own.
class OfficeKitSession : public ::testing::Test {
protected:
    // A failed assertion here only returns from this function and leaves the pointers not yet
    // reached at null; SetUp turns that into a failure of the test. The class is looked up by its
    // program name and not by the known id, which also checks the registration a client depends
    // on.
    static void SetUpTestSuite() {
        s_dir = officeTestDir();
        ASSERT_FALSE(s_dir.empty());
        ASSERT_TRUE(OfficeKitRegister(false));
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(u"PowerPoint.Application", &clsid), S_OK);
        void* app = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &app), S_OK);
        s_app = static_cast<IDispatch*>(app);
        s_presentations = officeObject(s_app, u"Presentations");
        ASSERT_NE(s_presentations, nullptr);
        writeOfficeSample(s_dir + "/sample.fodp");
    }

    // The suite's end shows the program's lifetime: objects keep it alive after the application
    // is released, and the last release ends both processes.
    static void TearDownTestSuite() {
        // The process ids have to be read while the application object is still held, since that
        // object is what they are asked of; afterwards they are plain numbers that outlive it.
        int helper = 0;
        int office = 0;
        if (s_app) OfficeKitProcessIds(s_app, &helper, &office);
        if (s_app) s_app->Release();
        s_app = nullptr;
        // s_presentations is now the last object held. kill with signal 0 sends nothing and only
        // reports whether the process exists; the Count call then shows that the helper still
        // answers as well.
        if (s_presentations && office) {
            EXPECT_EQ(kill(office, 0), 0);
            EXPECT_GE(officeLong(s_presentations, u"Count"), 0);
        }
        // This last release must have ended and waited for both processes by the time it returns,
        // because they are looked up directly afterwards with no delay, and a child that has
        // exited but has not been waited for still counts as existing.
        if (s_presentations) s_presentations->Release();
        s_presentations = nullptr;
        if (office) {
            EXPECT_GT(helper, 1);
            EXPECT_GT(office, 1);
            EXPECT_NE(kill(helper, 0), 0);
            EXPECT_NE(kill(office, 0), 0);
        }
        OfficeKitUnregister();
        std::string cmd = "rm -rf '" + s_dir + "'";
        (void)std::system(cmd.c_str());
    }

    void SetUp() override {
        // LibreOffice is installed with the tests' packages: no session is a failure.
        ASSERT_TRUE(s_app && s_presentations) << "no office session";
    }

    static std::string s_dir;
    // Two references are kept on purpose of the end of the suite: s_presentations holds the
    // program alive there after s_app has been released.
    static IDispatch* s_app;
    static IDispatch* s_presentations;
};

std::string OfficeKitSession::s_dir;
IDispatch* OfficeKitSession::s_app = nullptr;
IDispatch* OfficeKitSession::s_presentations = nullptr;

TEST_F(OfficeKitSession, OpensThePresentationAndReadsSlidesAndShapes) {
    // The sample is opened by hand here and not through OfficeSampleSlide, because the
    // presentation's own members are read too. The checks go from the outside in: file name,
    // titles, slide, shapes, then the rectangle's measures.
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(s_presentations, s_dir + "/sample.fodp", &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    EXPECT_EQ(officeText(pres, u"FullName"), s_dir + "/sample.fodp");
    EXPECT_EQ(officeSlideTitles(pres), std::vector<std::string>(std::begin(kOfficeTitles), std::end(kOfficeTitles)));

    // The first slide: a title and a rectangle of 2.54 cm x 5.08 cm at (2.54 cm, 5.08 cm) = 72/144 points.
    IDispatch* slides = officeObject(pres, u"Slides");
    ASSERT_NE(slides, nullptr);
    EXPECT_EQ(officeLong(slides, u"Count"), 3);
    EXPECT_EQ(officeLong(slides, u"cOUNT"), 3);  // names in any letter case
    // Range with a single index is used like Item: its result has the Shapes of that one slide.
    IDispatch* slide = officeObject(slides, u"Range", {officeI4(1)});
    ASSERT_NE(slide, nullptr);
    IDispatch* shapes = officeObject(slide, u"Shapes");
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(officeLong(shapes, u"Count"), 2);
    IDispatch* rect = officeObject(shapes, u"Item", {officeI4(2)});
    ASSERT_NE(rect, nullptr);
    struct {
        const char16_t* name;
        float points;
    } const sizes[] = {{u"Left", 72}, {u"Top", 144}, {u"Width", 144}, {u"Height", 72}};
    // Positions and sizes must come back as 32-bit floats, not doubles. The tolerance of 0.05
    // point is about 1.8 hundredths of a millimetre, which leaves room for a length rounded to
    // whole hundredths of a millimetre.
    for (const auto& size : sizes) {
        VARIANT v;
        ASSERT_EQ(officeInvoke(rect, size.name, DISPATCH_PROPERTYGET, {}, &v), S_OK);
        ASSERT_EQ(v.vt, VT_R4);
        EXPECT_NEAR(v.fltVal, size.points, 0.05f);
    }
    EXPECT_EQ(officeLong(rect, u"HasTextFrame"), -1);  // a rectangle can hold text

    // Indexes are checked: 0 and Count + 1 fail, and so does a member the object lacks.
    EXPECT_EQ(officeObject(shapes, u"Item", {officeI4(0)}), nullptr);
    EXPECT_EQ(officeObject(shapes, u"Item", {officeI4(3)}), nullptr);
    EXPECT_EQ(officeObject(slides, u"Item", {officeI4(4)}), nullptr);
    // The unknown name is refused when it is looked up, so Invoke is not reached and there is no
    // result to clear.
    VARIANT none;
    EXPECT_EQ(officeInvoke(rect, u"NoSuchMember", DISPATCH_PROPERTYGET, {}, &none), DISP_E_UNKNOWNNAME);

    rect->Release();
    shapes->Release();
    slide->Release();
    slides->Release();
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
}

// A slide's notes page holds its notes placeholder, a body placeholder with a place in the
// page's order, but not the picture of the slide; the slide's transition is none and shown.
TEST_F(OfficeKitSession, NotesPagesGiveTheirTextPlaceholderAndSlidesTheirTransition) {
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(s_presentations, s_dir + "/sample.fodp", &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    IDispatch* slides = officeObject(pres, u"Slides");
    ASSERT_NE(slides, nullptr);
    IDispatch* slide = officeObject(slides, u"Range", {officeI4(1)});
    ASSERT_NE(slide, nullptr);
    IDispatch* notes = officeObject(slide, u"NotesPage");
    ASSERT_NE(notes, nullptr);
    IDispatch* shapes = officeObject(notes, u"Shapes");
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(officeLong(shapes, u"Count"), 1);
    IDispatch* body = officeObject(shapes, u"Item", {officeI4(1)});
    ASSERT_NE(body, nullptr);
    // Type is asked of two objects here: of the shape, for what kind of shape it is, and of its
    // PlaceholderFormat, for which placeholder it is.
    EXPECT_EQ(officeLong(body, u"Type"), 14);
    IDispatch* placeholder = officeObject(body, u"PlaceholderFormat");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(officeLong(placeholder, u"Type"), 2);
    EXPECT_GE(officeLong(body, u"ZOrderPosition"), 1);
    IDispatch* transition = officeObject(slide, u"SlideShowTransition");
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(officeLong(transition, u"EntryEffect"), 0);
    EXPECT_EQ(officeLong(transition, u"Hidden"), 0);
    // This loop needs no null checks because each pointer in it was asserted above.
    for (IDispatch* d : {transition, placeholder, body, shapes, notes, slide, slides}) d->Release();
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
}

// The first slide's title and rectangle have no names in the program: each still has an Id of
// its own, the same however often the shape is reached.
TEST_F(OfficeKitSession, ShapesWithoutNamesHaveIdsOfTheirOwnThatLast) {
    const OfficeSampleSlide sample(s_presentations, s_dir, 1);
    ASSERT_NE(sample.pres, nullptr);
    IDispatch* shapes = sample.shapes;
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(officeLong(shapes, u"Count"), 2);
    // ids[round][k - 1] is the Id of shape k as read in that round.
    LONG ids[2][2] = {};
    // Each round reaches the shape through a new Item call, after the earlier reference has been
    // released. An id that belonged to the automation object and not to the shape could differ
    // between the rounds.
    for (int round = 0; round < 2; ++round) {
        for (LONG k = 1; k <= 2; ++k) {
            IDispatch* shape = officeObject(shapes, u"Item", {officeI4(k)});
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(officeText(shape, u"Name"), "") << k;
            ids[round][k - 1] = officeLong(shape, u"Id");
            shape->Release();
        }
    }
    // Asking for more than 0 also rules out -12345, the value of a failed read, which would
    // otherwise be the same in both rounds.
    EXPECT_GT(ids[0][0], 0);
    EXPECT_GT(ids[0][1], 0);
    EXPECT_NE(ids[0][0], ids[0][1]);
    EXPECT_EQ(ids[1][0], ids[0][0]);
    EXPECT_EQ(ids[1][1], ids[0][1]);
}

// The second slide's outline of no preset kind is a freeform whose nodes are its path's points on
// the page, a curve's control points and the point before them starting a curve.
TEST_F(OfficeKitSession, AnOutlineOfNoPresetKindIsAFreeformWithItsPathsNodes) {
    const OfficeSampleSlide sample(s_presentations, s_dir, 2);
    ASSERT_NE(sample.pres, nullptr);
    IDispatch* shapes = sample.shapes;
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(officeLong(shapes, u"Count"), 2);
    IDispatch* outline = officeObject(shapes, u"Item", {officeI4(2)});
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(officeLong(outline, u"Type"), 5);
    EXPECT_EQ(officeLong(outline, u"AutoShapeType"), 138);
    IDispatch* nodes = officeObject(outline, u"Nodes");
    ASSERT_NE(nodes, nullptr);
    // The path's 1,000 x 500 on 144 x 72 points at (72, 144).
    struct {
        float x, y;
        LONG curve;
    } const want[] = {{72, 216, 1}, {100.8f, 144, 1}, {129.6f, 144, 1}, {144, 180, 0}, {216, 216, 0}};
    // A path point (px, py) lands at x = 72 + px * 0.144 and y = 144 + py * 0.144: (0, 500) gives
    // (72, 216), and (200, 0) gives (100.8, 144). The curve's end (500, 250) becomes (144, 180)
    // and is marked 0, since a line follows it. Closing the path adds no node, so there are five.
    ASSERT_EQ(officeLong(nodes, u"Count"), static_cast<LONG>(std::size(want)));
    for (LONG k = 1; k <= static_cast<LONG>(std::size(want)); ++k) {
        SCOPED_TRACE(k);
        IDispatch* node = officeObject(nodes, u"Item", {officeI4(k)});
        ASSERT_NE(node, nullptr);
        VARIANT v;
        ASSERT_EQ(officeInvoke(node, u"Points", DISPATCH_PROPERTYGET, {}, &v), S_OK);
        ASSERT_EQ(v.vt, VT_ARRAY | VT_R4);
        ASSERT_EQ(v.parray->rgsabound[0].cElements, 2u);
        float xy[2] = {};
        // The vector's indexes start at 1, so x is element 1 and y is element 2, while xy counts
        // from 0.
        for (LONG i = 1; i <= 2; ++i) ASSERT_EQ(SafeArrayGetElement(v.parray, &i, &xy[i - 1]), S_OK);
        VariantClear(&v);
        EXPECT_NEAR(xy[0], want[k - 1].x, 0.05f);
        EXPECT_NEAR(xy[1], want[k - 1].y, 0.05f);
        EXPECT_EQ(officeLong(node, u"SegmentType"), want[k - 1].curve);
        node->Release();
    }
    nodes->Release();
    outline->Release();
}

// The fallback lies far below every coordinate on a slide, so the lower limits checked on a
// position or size reject a failed read. A float owns nothing, which is why v needs no clearing on
// the way out.
float officeFloat(IDispatch* object, const char16_t* name) {
    VARIANT v;
    VariantInit(&v);
    if (officeInvoke(object, name, DISPATCH_PROPERTYGET, {}, &v) != S_OK || v.vt != VT_R4) return -1e9f;
    return v.fltVal;
}

// The text range members are called with 16-bit arguments while Item gets 32-bit ones, so the
// tests cover both widths.
VARIANT officeI2(SHORT value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

// A title's text range: its paragraph, run and characters with their text, font and bounds
// laid out inside the frame (2 cm, 1 cm, 20 cm x 3 cm = 56.7, 28.3, 566.9 x 85 points).
TEST_F(OfficeKitSession, TextRangesGiveParagraphsRunsCharactersAndBounds) {
    const OfficeSampleSlide sample(s_presentations, s_dir, 1);
    ASSERT_NE(sample.pres, nullptr);
    IDispatch* shapes = sample.shapes;
    IDispatch* title = shapes ? officeObject(shapes, u"Item", {officeI4(1)}) : nullptr;
    IDispatch* frame = title ? officeObject(title, u"TextFrame") : nullptr;
    IDispatch* range = frame ? officeObject(frame, u"TextRange") : nullptr;
    ASSERT_NE(range, nullptr);
    // -1 for both start and length asks for all the paragraphs; the same pair is used with Runs
    // below. The answer is one range object that has a Count.
    IDispatch* all = officeObject(range, u"Paragraphs", {officeI2(-1), officeI2(-1)});
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(officeLong(all, u"Count"), 1);
    // The title has a single paragraph, so a start of 2 lies past the end and yields no object.
    EXPECT_EQ(officeObject(range, u"Paragraphs", {officeI2(2), officeI2(1)}), nullptr);
    IDispatch* para = officeObject(range, u"Paragraphs", {officeI2(1), officeI2(1)});
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(officeText(para, u"Text"), "First");
    EXPECT_EQ(officeLong(para, u"Start"), 1);
    EXPECT_EQ(officeLong(para, u"Length"), 5);
    IDispatch* runs = officeObject(para, u"Runs", {officeI2(-1), officeI2(-1)});
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(officeLong(runs, u"Count"), 1);
    IDispatch* run = officeObject(para, u"Runs", {officeI2(1), officeI2(1)});
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(officeText(run, u"Text"), "First");
    // Arguments are a start counted from 1 and a length: 2 and 3 in "First" take the second to
    // fourth characters, "irs". Start is then 2, the same counting the arguments use.
    IDispatch* chars = officeObject(run, u"Characters", {officeI2(2), officeI2(3)});
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(officeText(chars, u"Text"), "irs");
    EXPECT_EQ(officeLong(chars, u"Start"), 2);
    // Character 6 of a five-letter text is past the end, so no object comes back. A length of 0 at
    // a valid start is a different case and does give a range.
    EXPECT_EQ(officeObject(run, u"Characters", {officeI2(6), officeI2(1)}), nullptr);

    const float left = officeFloat(run, u"BoundLeft"), top = officeFloat(run, u"BoundTop");
    const float width = officeFloat(run, u"BoundWidth"), height = officeFloat(run, u"BoundHeight");
    // The limits are the frame's edges with about 0.1 point to spare: 2 cm is 56.69 points and 1
    // cm is 28.35. Where the text sits inside depends on the font and its layout, so only
    // containment is checked, not exact places.
    EXPECT_GE(left, 56.6f);
    EXPECT_GE(top, 28.2f);
    EXPECT_GT(width, 0.0f);
    EXPECT_GT(height, 0.0f);
    EXPECT_LE(left + width, 56.7f + 566.9f);
    EXPECT_LE(top + height, 28.4f + 85.1f);
    const float innerLeft = officeFloat(chars, u"BoundLeft"), innerWidth = officeFloat(chars, u"BoundWidth");
    EXPECT_GT(innerLeft, left);  // after the "F"
    EXPECT_GT(innerWidth, 0.0f);
    EXPECT_LT(innerLeft + innerWidth, left + width);  // before the "t"
    // All the characters are on one line and in one run, so part of it must report the same top as
    // the whole.
    EXPECT_FLOAT_EQ(officeFloat(chars, u"BoundTop"), top);

    IDispatch* font = officeObject(run, u"Font");
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(officeText(font, u"Name").empty());
    EXPECT_GT(officeFloat(font, u"Size"), 1.0f);
    EXPECT_EQ(officeLong(font, u"Bold"), 0);
    IDispatch* format = officeObject(para, u"ParagraphFormat");
    ASSERT_NE(format, nullptr);
    // Any of the values 1 to 4 is accepted. The failed read's -12345 is not, which is what this
    // check excludes.
    const LONG alignment = officeLong(format, u"Alignment");
    EXPECT_TRUE(alignment >= 1 && alignment <= 4) << alignment;

    for (IDispatch* d : {format, font, chars, run, runs, para, all, range, frame, title}) d->Release();
}

// The Windows metafile picture on the clipboard: its extent and, in order, the faces and texts
// of its extended text records (the text in the bytes the record holds); its first window
// origin and extent records and the window origin offsets after them; and the box of the points
// its polygons, lines, rectangles and ellipses draw.
struct OfficeClipboardPicture {
    // True when at least a whole metafile header was read. The other fields mean something only
    // then.
    bool found = false;
    LONG mapping = 0, width = 0, height = 0;
    // The two lists run in parallel: faces[i] is the font face in force when texts[i] was drawn.
    std::vector<std::string> faces, texts;
    int plainTexts = 0;  // plain text records
    bool hasOrigin = false, hasExtent = false;
    POINT origin{}, extent{}, offset{};
    // The box starts inside out, so the first point added sets all four sides. With no point
    // added, left stays greater than right, which a test can recognise as nothing drawn.
    RECT ink{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // The window the drawing records are drawn through.
    RECT Window() const {
        // The later offsets move the window without changing its size, so both corners are shifted
        // by the same sum.
        return {origin.x + offset.x, origin.y + offset.y, origin.x + offset.x + extent.x, origin.y + offset.y + extent.y};
    }

    // Copies the picture's header and the metafile's bytes out while the clipboard is open, closes
    // it, and then parses the copy. If the clipboard cannot be opened or holds no such picture,
    // found stays false and the lists stay empty.
    static OfficeClipboardPicture Read() {
        OfficeClipboardPicture out;
        if (!OpenClipboard(nullptr)) return out;
        std::vector<BYTE> bits;
        // The handle stays the clipboard's property: it is locked and unlocked here but not freed,
        // and what is needed from it is copied before CloseClipboard.
        if (HANDLE block = GetClipboardData(CF_METAFILEPICT)) {
            if (const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(block))) {
                out.mapping = picture->mm;
                out.width = picture->xExt;
                out.height = picture->yExt;
                // Called without a buffer, GetMetaFileBitsEx returns the number of bytes needed; 0
                // means failure and leaves bits empty.
                bits.resize(GetMetaFileBitsEx(picture->hMF, 0, nullptr));
                if (!bits.empty()) GetMetaFileBitsEx(picture->hMF, static_cast<UINT>(bits.size()), bits.data());
                GlobalUnlock(block);
            }
        }
        CloseClipboard();
        out.found = bits.size() >= 18;
        // Reads a 16-bit little-endian value byte by byte, so alignment does not matter. It checks
        // no bounds, so callers must know that at + 2 lies within the data.
        auto word = [&](size_t at) { return static_cast<unsigned>(bits[at] | bits[at + 1] << 8); };
        std::string face;
        // The 18-byte metafile header is skipped. Each record then starts with 6 bytes: a 32-bit
        // size and a 16-bit function number, which the loop condition makes sure are present.
        for (size_t at = 18; out.found && at + 6 <= bits.size();) {
            // The size is stored in 16-bit words and includes the record's own 6-byte start: a
            // stored 5 means 10 bytes, of which 4 are parameters.
            const size_t size = (word(at) | word(at + 2) << 16) * size_t{2};
            const unsigned function = word(at + 4);
            // A size under 6 would move the loop by too little or, at 0, not at all; a size past
            // the end would read outside the copy. Function 0 is the record that ends a metafile.
            if (size < 6 || at + size > bits.size() || function == 0) break;
            if (function == 0x02FB && size > 6 + 18) {
                // The face name begins 18 bytes into the font's parameters and ends at a null or
                // at the end of the record, whichever is first. It is remembered and given to the
                // text records that follow.
                face.assign(reinterpret_cast<const char*>(&bits[at + 6 + 18]),
                            strnlen(reinterpret_cast<const char*>(&bits[at + 6 + 18]), size - 6 - 18));
            } else if (function == 0x0A32 && size >= 14) {
                // The string's byte count is at offset 10 and the option flags at 12. When either
                // flag in 6 is set, a rectangle of four 16-bit values stands before the string, so
                // the text starts at 22 instead of 14.
                const size_t count = word(at + 10), text = at + ((word(at + 12) & 6) ? 22 : 14);
                // A count that runs past the record is dropped whole, which also keeps faces and
                // texts the same length.
                if (text + count <= at + size) {
                    out.faces.push_back(face);
                    out.texts.emplace_back(reinterpret_cast<const char*>(&bits[text]), count);
                }
            } else if (function == 0x0521) {
                ++out.plainTexts;
            } else if ((function == 0x020B || function == 0x020C || function == 0x020F) && size >= 10) {
                // These records store y before x. The casts restore the sign: a stored 0xFFFF is
                // -1, not 65535.
                const POINT p{static_cast<int16_t>(word(at + 8)), static_cast<int16_t>(word(at + 6))};
                // Only the first origin and the first extent are kept, since they describe the
                // object's own box; a later one changes nothing here. Offsets are added up,
                // because each moves the window from wherever it then is.
                if (function == 0x020B && !out.hasOrigin) {
                    out.origin = p;
                    out.hasOrigin = true;
                } else if (function == 0x020C && !out.hasExtent) {
                    out.extent = p;
                    out.hasExtent = true;
                } else if (function == 0x020F) {
                    out.offset.x += p.x;
                    out.offset.y += p.y;
                }
            } else {
                // AddInk ignores function numbers it does not know, so records that draw nothing
                // may be passed to it.
                out.AddInk(function, bits, at, size);
            }
            // size is at least 6 here, so the loop always moves forward.
            at += size;
        }
        return out;
    }

    void AddPoint(LONG x, LONG y) {
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
    }
    // The points of a drawing record of `size` bytes at `at`.
    void AddInk(unsigned function, const std::vector<BYTE>& bits, size_t at, size_t size) {
        // Parameters are signed 16-bit values counted from 0 after the record's 6-byte start. One
        // that would lie beyond the record reads as 0 and not as bytes of the next record.
        auto value = [&](size_t k) {  // the record's k-th parameter
            const size_t p = at + 6 + 2 * k;
            return p + 2 <= at + size ? static_cast<LONG>(static_cast<int16_t>(bits[p] | bits[p + 1] << 8)) : LONG{0};
        };
        const size_t words = (size - 6) / 2;
        if (function == 0x0324 || function == 0x0325) {
            // The point count comes first, then x and y in turn. A polygon of 4 points has 9
            // parameters: the count at 0, the first point at 1 and 2, the last at 7 and 8.
            const LONG count = value(0);
            for (LONG i = 0; i < count && 2 + 2 * static_cast<size_t>(i) < words + 1; ++i)
                AddPoint(value(1 + 2 * static_cast<size_t>(i)), value(2 + 2 * static_cast<size_t>(i)));
        } else if (function == 0x0538) {
            // The number of polygons comes first, then one point count for each, then the points
            // of all of them together. With polygons of 4 and 3 points, points is 7 and first is
            // 3, so the coordinates fill parameters 3 to 16. A negative number of polygons adds no
            // points.
            const LONG polygons = value(0);
            size_t points = 0;
            for (LONG i = 0; i < polygons && 1 + static_cast<size_t>(i) < words; ++i) points += static_cast<size_t>(value(1 + i));
            const size_t first = 1 + static_cast<size_t>(polygons < 0 ? 0 : polygons);
            for (size_t i = 0; i < points && first + 2 * i + 1 < words; ++i) AddPoint(value(first + 2 * i), value(first + 2 * i + 1));
        } else if ((function == 0x041B || function == 0x0418) && words >= 4) {
            AddPoint(value(3), value(2));  // bottom, right, top, left
            AddPoint(value(1), value(0));
        }
    }
};

// A copy puts the office's Windows metafile of the shape or text range on this process's
// clipboard, sized in 0.01 mm, its text in extended text records only; a text range is drawn
// alone.
TEST_F(OfficeKitSession, CopiesPutTheOfficesMetafileOnTheClipboard) {
    // Three copies are made in turn, and each picture is read before the next copy replaces it:
    // part of the title's text, the whole title, then the rectangle.
    const OfficeSampleSlide sample(s_presentations, s_dir, 1);
    ASSERT_NE(sample.shapes, nullptr);
    IDispatch* title = officeObject(sample.shapes, u"Item", {officeI4(1)});
    IDispatch* box = officeObject(sample.shapes, u"Item", {officeI4(2)});
    ASSERT_NE(title, nullptr);
    ASSERT_NE(box, nullptr);
    IDispatch* frame = officeObject(title, u"TextFrame");
    IDispatch* range = frame ? officeObject(frame, u"TextRange") : nullptr;
    IDispatch* chars = range ? officeObject(range, u"Characters", {officeI2(2), officeI2(3)}) : nullptr;
    ASSERT_NE(chars, nullptr);

    EXPECT_EQ(officeInvoke(chars, u"Copy", DISPATCH_METHOD, {}, nullptr), S_OK);
    OfficeClipboardPicture picture = OfficeClipboardPicture::Read();
    ASSERT_TRUE(picture.found);
    EXPECT_EQ(picture.mapping, MM_ANISOTROPIC);
    EXPECT_EQ(picture.plainTexts, 0);
    // One text record holding just "irs" shows that the range was drawn without the "F" and "t"
    // around it. The size is asserted because the next lines index texts[0] and faces[0].
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0], "irs");
    IDispatch* font = officeObject(chars, u"Font");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(picture.faces[0], officeText(font, u"Name"));
    font->Release();

    // The whole title: its own text, at the title's size (20 x 3 cm; the picture holds what is
    // drawn, so no wider than the shape and as tall as the text at least).
    EXPECT_EQ(officeInvoke(title, u"Copy", DISPATCH_METHOD, {}, nullptr), S_OK);
    picture = OfficeClipboardPicture::Read();
    ASSERT_TRUE(picture.found);
    ASSERT_EQ(picture.texts.size(), 1u);
    EXPECT_EQ(picture.texts[0], "First");

    // The rectangle (2 x 1 in): a picture of its size, with no text.
    EXPECT_EQ(officeInvoke(box, u"Copy", DISPATCH_METHOD, {}, nullptr), S_OK);
    picture = OfficeClipboardPicture::Read();
    ASSERT_TRUE(picture.found);
    EXPECT_TRUE(picture.texts.empty());
    // 2 in is 50.8 mm, or 5080 hundredths, and 1 in is 2540. The slack of 60 is 0.6 mm.
    EXPECT_NEAR(picture.width, 5080, 60);
    EXPECT_NEAR(picture.height, 2540, 60);

    // A range of no characters has no picture: the call fails and the clipboard keeps its last.
    IDispatch* none = officeObject(range, u"Characters", {officeI2(2), officeI2(0)});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(officeInvoke(none, u"Copy", DISPATCH_METHOD, {}, nullptr), DISP_E_EXCEPTION);
    EXPECT_NEAR(OfficeClipboardPicture::Read().width, 5080, 60);

    // The clipboard outlasts the test, so it is emptied; otherwise a later test whose copy did
    // nothing could read this picture and pass.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    for (IDispatch* d : {none, chars, range, frame, box, title}) d->Release();
}

// A slide of a rectangle with a hairline (2 x 1 in at (1 in, 2 in)), one with a 6 pt line (2 x 1 in
// at (4 in, 1 in)), a group of a rectangle (1 x 0.5 in at (1 in, 4 in)) and an ellipse (1 x 1 in at
// (1.5 in, 4.25 in)), and a text box (3 x 1 in at (5 in, 4 in)).
void writeCopiedSample(const std::string& path) {
    // The order of the elements gives the item numbers the test uses: 1 the hairline rectangle, 2
    // the thick one, 3 the group, which counts as one shape, and 4 the text box. Only the second
    // rectangle names a style.
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
           "<office:automatic-styles><style:style style:name=\"thick\" style:family=\"graphic\">"
           "<style:graphic-properties draw:stroke=\"solid\" svg:stroke-width=\"6pt\"/></style:style>"
           "</office:automatic-styles><office:body><office:presentation><draw:page draw:name=\"page1\">"
           "<draw:rect svg:x=\"1in\" svg:y=\"2in\" svg:width=\"2in\" svg:height=\"1in\"/>"
           "<draw:rect draw:style-name=\"thick\" svg:x=\"4in\" svg:y=\"1in\" svg:width=\"2in\" svg:height=\"1in\"/>"
           "<draw:g><draw:rect svg:x=\"1in\" svg:y=\"4in\" svg:width=\"1in\" svg:height=\"0.5in\"/>"
           "<draw:ellipse svg:x=\"1.5in\" svg:y=\"4.25in\" svg:width=\"1in\" svg:height=\"1in\"/></draw:g>"
           "<draw:frame svg:x=\"5in\" svg:y=\"4in\" svg:width=\"3in\" svg:height=\"1in\"><draw:text-box>"
           "<text:p>Copied words</text:p></draw:text-box></draw:frame>"
           "</draw:page></office:presentation></office:body></office:document>\n";
}

// A copy is what the presentation program puts on the clipboard: a picture of the object's own
// size in 0.01 mm, whose metafile's window covers the object's own box. The window origin record
// holds the box's corner on the slide and the extent record its size; the records after them
// draw through a window that holds the drawing of an object of hairlines edge to edge, while a
// 6 pt line reaches half its width (106 units) past it on every side.
TEST_F(OfficeKitSession, ACopyIsSizedToTheObjectsOwnBoxWithItsWindowCoveringIt) {
    writeCopiedSample(s_dir + "/copied.fodp");
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(s_presentations, s_dir + "/copied.fodp", &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    IDispatch* slides = officeObject(pres, u"Slides");
    IDispatch* slide = slides ? officeObject(slides, u"Item", {officeI4(1)}) : nullptr;
    IDispatch* shapes = slide ? officeObject(slide, u"Shapes") : nullptr;
    ASSERT_NE(shapes, nullptr);
    const struct {
        LONG item, left, top, width, height, reach;  // the box in 0.01 mm; how far the ink reaches past it
    } cases[] = {{1, 2540, 5080, 5080, 2540, 0}, {2, 10160, 2540, 5080, 2540, 106}, {3, 2540, 10160, 3810, 3175, 0}};
    // The boxes are the inches above times 2540. The group's is the union of its parts: x from 1
    // to 2.5 in and y from 4 to 5.25 in, so its left is 2540, its top 10160 and its size 3810 x
    // 3175. The 6 pt line is about 212 units wide, and half of that is the 106 in the second case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        IDispatch* shape = officeObject(shapes, u"Item", {officeI4(c.item)});
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(officeInvoke(shape, u"Copy", DISPATCH_METHOD, {}, nullptr), S_OK);
        shape->Release();
        const OfficeClipboardPicture picture = OfficeClipboardPicture::Read();
        ASSERT_TRUE(picture.found);
        EXPECT_EQ(picture.mapping, MM_ANISOTROPIC);
        EXPECT_NEAR(picture.width, c.width, 1);
        EXPECT_NEAR(picture.height, c.height, 1);
        ASSERT_TRUE(picture.hasOrigin && picture.hasExtent);
        EXPECT_NEAR(picture.origin.x, c.left, 1);
        EXPECT_NEAR(picture.origin.y, c.top, 1);
        // The size may be one unit off the nominal value, but the window and the picture must
        // agree exactly: both have to come from the same rounded number, or the picture would be
        // stretched slightly.
        EXPECT_EQ(picture.extent.x, picture.width);
        EXPECT_EQ(picture.extent.y, picture.height);
        const RECT window = picture.Window();
        // Fails when the parser found no drawn point, because the box then still has its
        // inside-out starting values.
        ASSERT_LT(picture.ink.left, picture.ink.right);
        // The ink is compared with the shifted window, not with the first origin. For the second
        // case its left edge must lie 106 units left of the window's.
        EXPECT_NEAR(picture.ink.left, window.left - c.reach, 3);
        EXPECT_NEAR(picture.ink.top, window.top - c.reach, 3);
        EXPECT_NEAR(picture.ink.right, window.right + c.reach, 3);
        EXPECT_NEAR(picture.ink.bottom, window.bottom + c.reach, 3);
    }

    // A text range is drawn alone in a text box of its shape's width, at its shape's place.
    IDispatch* box = officeObject(shapes, u"Item", {officeI4(4)});
    IDispatch* frame = box ? officeObject(box, u"TextFrame") : nullptr;
    IDispatch* range = frame ? officeObject(frame, u"TextRange") : nullptr;
    IDispatch* word = range ? officeObject(range, u"Characters", {officeI2(1), officeI2(6)}) : nullptr;
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(officeInvoke(word, u"Copy", DISPATCH_METHOD, {}, nullptr), S_OK);
    const OfficeClipboardPicture text = OfficeClipboardPicture::Read();
    ASSERT_TRUE(text.found);
    ASSERT_EQ(text.texts.size(), 1u);
    EXPECT_EQ(text.texts[0], "Copied");
    EXPECT_EQ(text.mapping, MM_ANISOTROPIC);
    // The width is the whole box's 3 in = 7620, although the one word is narrower, and the origin
    // is the box's corner at 5 in = 12700 and 4 in = 10160. The height depends on the font, so it
    // only has to be positive.
    EXPECT_NEAR(text.width, 7620, 1);
    EXPECT_GT(text.height, 0);
    EXPECT_NEAR(text.origin.x, 12700, 1);
    EXPECT_NEAR(text.origin.y, 10160, 1);
    EXPECT_EQ(text.extent.x, text.width);
    EXPECT_EQ(text.extent.y, text.height);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    for (IDispatch* d : {word, range, frame, box, shapes, slide, slides}) d->Release();
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
}

// Opens source and saves it as <stem>.odp and <stem>.pptx.
void officeSaveBothForms(IDispatch* presentations, const std::string& source, const std::string& stem) {
    // Both files are saved from the same open presentation, with the file name as the only
    // argument, so the extension is what selects the format. A fatal assertion here leaves only
    // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(presentations, source, &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    for (const char* ext : {".odp", ".pptx"}) {
        BSTR target = SysAllocString(officeWide(stem + ext).c_str());
        VARIANT file;
        VariantInit(&file);
        file.vt = VT_BSTR;
        file.bstrVal = target;
        EXPECT_EQ(officeInvoke(pres, u"SaveAs", DISPATCH_METHOD, {file}, nullptr), S_OK) << ext;
        // The argument only borrows the string, so it is freed after SaveAs has returned.
        SysFreeString(target);
    }
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
}

TEST_F(OfficeKitSession, ConvertedPresentationsKeepTheirSlides) {
    // Saving and reading back are checked through the titles. They include the Hebrew one, so a
    // form that lost text outside ASCII would fail the comparison.
    ASSERT_NO_FATAL_FAILURE(officeSaveBothForms(s_presentations, s_dir + "/sample.fodp", s_dir + "/converted"));
    BSTR path = nullptr;
    for (const char* ext : {".odp", ".pptx"}) {
        IDispatch* copy = officeOpen(s_presentations, s_dir + "/converted" + ext, &path);
        SysFreeString(path);
        ASSERT_NE(copy, nullptr) << ext;
        EXPECT_EQ(officeSlideTitles(copy),
                  std::vector<std::string>(std::begin(kOfficeTitles), std::end(kOfficeTitles)))
            << ext;
        EXPECT_EQ(officeInvoke(copy, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
        copy->Release();
    }
}

// A placed metafile's own size is its header's in both forms, a .pptx's picture (which the
// office reads only when asked for its data) included: scaled to its own size, the 1-inch
// Windows metafile placed 160 pt across is 72 pt.
TEST_F(OfficeKitSession, APlacedMetafileScalesToItsOwnSizeInBothForms) {
    {
        // The braces around this block matter: the stream's destructor flushes and closes the file
        // before the office is asked to open it.
        std::ofstream out(s_dir + "/picture.fodp", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
               "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
               "<office:body><office:presentation><draw:page draw:name=\"page1\">"
               "<draw:frame svg:x=\"72pt\" svg:y=\"72pt\" svg:width=\"160pt\" svg:height=\"160pt\"><draw:image>"
               "<office:binary-data>183GmgAAAAAAAOgD6APoAwAAAAD5VAEACQAAA0UAAAABAAoAAAAAAAUAAAALAgAAAAAFAAAADALoA+gD"
               "BwAAAPwCAAAwkPAAAAAEAAAALQEAAAoAAAAkAwMA9AEyALYDtgMyALYDBAAAAPABAAAHAAAA/AIAAP+MAAAAAAQAAAAtAQAA"
               "BwAAABgEvALuAiwB+gAEAAAA8AEAAAMAAAAAAA==</office:binary-data>"
               "</draw:image></draw:frame></draw:page></office:presentation></office:body></office:document>\n";
    }
    ASSERT_NO_FATAL_FAILURE(officeSaveBothForms(s_presentations, s_dir + "/picture.fodp", s_dir + "/picture"));
    BSTR path = nullptr;
    for (const char* ext : {".odp", ".pptx"}) {
        SCOPED_TRACE(ext);
        IDispatch* copy = officeOpen(s_presentations, s_dir + "/picture" + ext, &path);
        SysFreeString(path);
        ASSERT_NE(copy, nullptr);
        IDispatch* slides = officeObject(copy, u"Slides");
        IDispatch* slide = slides ? officeObject(slides, u"Item", {officeI4(1)}) : nullptr;
        IDispatch* shapes = slide ? officeObject(slide, u"Shapes") : nullptr;
        IDispatch* picture = shapes ? officeObject(shapes, u"Item", {officeI4(1)}) : nullptr;
        // Not fatal, so that the references are released and the presentation closed below even
        // when the picture is missing.
        EXPECT_NE(picture, nullptr);
        if (picture) {
            // A factor of 1 with -1 (true) as the second argument means once the picture's own
            // size. Taken relative to the present size, a factor of 1 would leave it at 160
            // points.
            VARIANT one;
            VariantInit(&one);
            one.vt = VT_R4;
            one.fltVal = 1.0f;
            EXPECT_EQ(officeInvoke(picture, u"ScaleWidth", DISPATCH_METHOD, {one, officeI4(-1)}, nullptr), S_OK);
            EXPECT_EQ(officeInvoke(picture, u"ScaleHeight", DISPATCH_METHOD, {one, officeI4(-1)}, nullptr), S_OK);
            for (const char16_t* side : {u"Width", u"Height"}) {
                VARIANT v;
                EXPECT_EQ(officeInvoke(picture, side, DISPATCH_PROPERTYGET, {}, &v), S_OK);
                EXPECT_EQ(v.vt, VT_R4);
                // The float is read only if the type is right; any other type counts as 0 and
                // fails the check instead of having its bits read as a float.
                EXPECT_NEAR(v.vt == VT_R4 ? v.fltVal : 0.0f, 72.0f, 0.1f);
            }
            picture->Release();
        }
        for (IDispatch* d : {shapes, slide, slides})
            if (d) d->Release();
        EXPECT_EQ(officeInvoke(copy, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
        copy->Release();
    }
}

// Lines dashed as the presentation program's presets are kept in a document (lengths in
// line widths): each reads as the preset whose dashes it has, the long dash with two dots
// and the system dash among them.
TEST_F(OfficeKitSession, DashedLinesReadAsThePresetsOfTheirDashes) {
    struct Dash {
        // The pattern is dots1 dashes of length1, then dots2 dashes of length2, each followed by a
        // gap of distance. Lengths are percentages of the line width: at the 2 pt used below, 400%
        // is 8 pt and 300% is 6 pt. dots2 is 0 where there is only one kind of dash. preset is the
        // DashStyle expected back.
        const char* name;
        int dots1;
        const char* length1;
        int dots2;
        const char* length2;
        const char* distance;
        LONG preset;
    } const dashes[] = {
        {"squaredot", 1, "100%", 0, "0%", "100%", 2}, {"dash", 1, "400%", 0, "0%", "300%", 4},
        {"dashdot", 1, "400%", 1, "100%", "300%", 5}, {"longdash", 1, "800%", 0, "0%", "300%", 7},
        {"longdashdot", 1, "800%", 1, "100%", "300%", 8}, {"longdashdotdot", 1, "800%", 2, "100%", "300%", 6},
        // The presentation program's square dot as it keeps it: its system dash, 3 on, 1 off.
        {"systemdash", 1, "300%", 0, "0%", "100%", 2},
    };
    {
        // The table is written out three times, and the row's name ties the parts together: the
        // dash definition, a line style that refers to it, and a line that uses the style. As
        // above, the block closes the file before it is opened.
        std::ofstream out(s_dir + "/dashes.fodp", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
               "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
               "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
               "<office:styles>";
        for (const Dash& d : dashes)
            out << "<draw:stroke-dash draw:name=\"" << d.name << "\" draw:style=\"rect\" draw:dots1=\"" << d.dots1
                << "\" draw:dots1-length=\"" << d.length1 << "\" draw:dots2=\"" << d.dots2
                << "\" draw:dots2-length=\"" << d.length2 << "\" draw:distance=\"" << d.distance << "\"/>";
        out << "</office:styles><office:automatic-styles>";
        for (const Dash& d : dashes)
            out << "<style:style style:name=\"" << d.name << "\" style:family=\"graphic\"><style:graphic-properties "
                << "draw:stroke=\"dash\" draw:stroke-dash=\"" << d.name << "\" svg:stroke-width=\"2pt\"/></style:style>";
        out << "</office:automatic-styles><office:body><office:presentation><draw:page draw:name=\"page1\">";
        // The lines are 40 points apart and drawn in table order, so shape k on the slide belongs
        // to row k - 1.
        int y = 40;
        for (const Dash& d : dashes) {
            out << "<draw:line draw:style-name=\"" << d.name << "\" svg:x1=\"40pt\" svg:y1=\"" << y
                << "pt\" svg:x2=\"600pt\" svg:y2=\"" << y << "pt\"/>";
            y += 40;
        }
        out << "</draw:page></office:presentation></office:body></office:document>\n";
    }
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(s_presentations, s_dir + "/dashes.fodp", &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    IDispatch* slides = officeObject(pres, u"Slides");
    IDispatch* slide = slides ? officeObject(slides, u"Item", {officeI4(1)}) : nullptr;
    IDispatch* shapes = slide ? officeObject(slide, u"Shapes") : nullptr;
    EXPECT_NE(shapes, nullptr);
    // The check of shapes above is not fatal, so the condition tests it again; with no shapes the
    // loop is skipped and the cleanup still runs.
    for (LONG k = 1; shapes && k <= LONG(std::size(dashes)); ++k) {
        SCOPED_TRACE(dashes[k - 1].name);
        IDispatch* shape = officeObject(shapes, u"Item", {officeI4(k)});
        IDispatch* line = shape ? officeObject(shape, u"Line") : nullptr;
        EXPECT_NE(line, nullptr);
        if (line) {
            EXPECT_EQ(officeLong(line, u"DashStyle"), dashes[k - 1].preset);
            line->Release();
        }
        if (shape)
            shape->Release();
    }
    for (IDispatch* d : {shapes, slide, slides})
        if (d) d->Release();
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
}

TEST_F(OfficeKitSession, OpenPresentationsAreFoundByCountAndItem) {
    // Counts are compared with this starting value and not with 0, so the test does not depend on
    // what else may be open.
    LONG before = officeLong(s_presentations, u"Count");
    BSTR path = nullptr;
    IDispatch* pres = officeOpen(s_presentations, s_dir + "/sample.fodp", &path);
    SysFreeString(path);
    ASSERT_NE(pres, nullptr);
    LONG count = officeLong(s_presentations, u"Count");
    EXPECT_EQ(count, before + 1);
    bool found = false;
    // Goes through all items without expecting the new presentation at a certain index, as only
    // its presence is tested.
    for (LONG i = 1; i <= count; ++i) {
        IDispatch* item = officeObject(s_presentations, u"Item", {officeI4(i)});
        ASSERT_NE(item, nullptr);
        found = found || officeText(item, u"FullName") == s_dir + "/sample.fodp";
        item->Release();
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(officeInvoke(pres, u"Close", DISPATCH_METHOD, {}, nullptr), S_OK);
    pres->Release();
    EXPECT_EQ(officeLong(s_presentations, u"Count"), before);
}

TEST_F(OfficeKitSession, MissingFileAndWrongArgumentsFail) {
    BSTR path = nullptr;
    EXPECT_EQ(officeOpen(s_presentations, s_dir + "/absent.odp", &path), nullptr);
    SysFreeString(path);
    // An argument the helper cannot carry is refused before it is sent.
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = VT_UNKNOWN;
    VARIANT out;
    // Item is a member that exists, so the refusal has to come from the argument's type. Its code
    // differs from DISP_E_EXCEPTION, which the Copy of an empty range gives.
    EXPECT_EQ(officeInvoke(s_presentations, u"Item", DISPATCH_METHOD, {odd}, &out), DISP_E_TYPEMISMATCH);
}

// A separate application: releasing it ends soffice and the helper and removes the profile.
TEST_F(OfficeKitSession, ASecondApplicationSharesTheRunningProgram) {
    void* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_PDOfficeApplication, nullptr, CLSCTX_SERVER, IID_IDispatch, &second), S_OK);
    // Index 0 is the suite's application and index 1 the one just made; equal ids for both
    // processes show that no second program was started.
    int helper[2] = {};
    int office[2] = {};
    ASSERT_TRUE(OfficeKitProcessIds(s_app, &helper[0], &office[0]));
    ASSERT_TRUE(OfficeKitProcessIds(static_cast<IDispatch*>(second), &helper[1], &office[1]));
    EXPECT_EQ(helper[0], helper[1]);
    EXPECT_EQ(office[0], office[1]);
    // Releasing one client leaves the program to the other.
    static_cast<IDispatch*>(second)->Release();
    // The process still existing would not prove it usable, so a call is made through the suite's
    // own object as well.
    EXPECT_EQ(kill(office[0], 0), 0);
    EXPECT_GE(officeLong(s_presentations, u"Count"), 0);
}

TEST(OfficeKitLifetime, RegistersTheVersionAndTheClass) {
    std::string folder = officeTestDir();
    ASSERT_FALSE(folder.empty());
    // Set before registering, so that the keys are written under this test's own folder and can be
    // read back from there.
    setenv("PD_REGISTRY_DIR", folder.c_str(), 1);
    ASSERT_TRUE(OfficeKitRegister(true));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", 0, KEY_READ, &key), ERROR_SUCCESS);
    char value[64] = {};
    DWORD size = sizeof value;
    DWORD type = 0;
    // A null value name reads the key's default value, which is where CurVer keeps its text. The
    // buffer is zeroed first, so it compares as an empty string if the read fails.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(value, "PowerPoint.Application.12");
    unsetenv("PD_REGISTRY_DIR");
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    // After this the program name must no longer resolve. The session tests need the class
    // registered, so this test cannot be part of their suite.
    OfficeKitUnregister();
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"PowerPoint.Application", &clsid), CO_E_CLASSSTRING);
}

// The entries of a folder, without "." and "..".
std::vector<std::string> officeEntries(const std::string& folder) {
    // A folder that cannot be opened gives the same empty list as an empty one. The /proc scan
    // needs this, since a process can end between being listed and being looked into. The order is
    // whatever the system returns.
    std::vector<std::string> out;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        closedir(dir);
    }
    return out;
}

std::string officeProcFile(const std::string& pid, const char* name) {
    // The file is read to its end without asking for its size, as /proc files report 0. The buffer
    // iterators keep null bytes and white space, and environ separates its entries with nulls. A
    // process that is gone gives an empty string.
    std::ifstream in("/proc/" + pid + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the processes of the office's group hold, as the system shows it: the paths of the
// local sockets they have open (their pipes' files) and the temporary folder they were given.
struct OfficeHeld {
    std::vector<std::string> sockets;
    std::vector<std::string> temps;
};

// Finds the processes whose group is the given one and collects their TMPDIR and the inode numbers
// of their open sockets, then turns the inodes into paths through the system's socket table.
// soffice leads a group of its own, so its process id serves as the group number.
OfficeHeld officeHeld(int group) {
    std::vector<std::string> inodes;
    OfficeHeld held;
    for (const std::string& pid : officeEntries("/proc")) {
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = officeProcFile(pid, "stat");
        // The second field is the program's name in parentheses, and the name may contain spaces
        // or parentheses itself. Parsing therefore starts after the last ")", where the state, the
        // parent and the process group follow.
        const size_t close = stat.rfind(')');
        int parent = 0, pgrp = 0;
        char state = 0;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3 ||
            pgrp != group)
            continue;
        const std::string environ = officeProcFile(pid, "environ");
        for (size_t at = 0; at < environ.size();) {
            // The last entry may have no null after it; find then returns npos, and the minimum
            // brings that back to the end of the data. "TMPDIR=" is 7 characters long, hence the
            // offsets below.
            const size_t end = std::min(environ.find('\0', at), environ.size());
            if (environ.compare(at, 7, "TMPDIR=") == 0) held.temps.push_back(environ.substr(at + 7, end - at - 7));
            at = end + 1;
        }
        const std::string fds = "/proc/" + pid + "/fd";
        for (const std::string& fd : officeEntries(fds)) {
            char target[256] = {};
            // readlink adds no terminating null and returns -1 on failure, so the length is taken
            // from its result, and a failure becomes an empty link that matches nothing.
            const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
            const std::string link(target, n > 0 ? static_cast<size_t>(n) : 0);
            // In "socket:[12345]" the prefix is 8 characters and the whole is 14, so 14 - 9 = 5
            // characters from position 8 are the inode.
            if (link.rfind("socket:[", 0) == 0) inodes.push_back(link.substr(8, link.size() - 9));
        }
    }
    // Num RefCount Protocol Flags Type St Inode Path
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        char num[32] = {}, inode[32] = {}, path[512] = {};
        unsigned a, b, c, d, e;
        // Only lines with all eight fields count. The heading fails at the first number, and
        // sockets without a name lack the path. Names that do not start with "/" are not files and
        // cannot be left behind on disk.
        if (std::sscanf(line.c_str(), "%31s %x %x %x %x %x %31s %511s", num, &a, &b, &c, &d, &e, inode, path) != 8 ||
            path[0] != '/')
            continue;
        if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end()) held.sockets.push_back(path);
    }
    return held;
}

// Started and ended, the office leaves nothing in the temporary folder: its own temporary files
// go to a folder of its own that goes with it, and the sockets of its pipes are removed, whether
// the helper ends it or, the helper killed, the stand-in does.
TEST(OfficeKitLifetime, AStartAndStopLeavesNoFileOfTheOfficeBehind) {
    const std::string folder = officeTestDir();
    ASSERT_FALSE(folder.empty());
    const char* before = std::getenv("TMPDIR");
    // setenv may invalidate what getenv returned, so the text is copied now; afterwards the
    // pointer only tells whether the variable was set.
    const std::string saved = before ? before : "";
    // Set before the helper is started, which inherits the environment. The folder is new and
    // empty, so whatever is found in it at the end was left by the office or the helper.
    setenv("TMPDIR", folder.c_str(), 1);
    ASSERT_TRUE(OfficeKitRegister(false));
    for (const bool killHelper : {false, true}) {
        SCOPED_TRACE(killHelper ? "helper killed" : "helper quits");
        void* app = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_PDOfficeApplication, nullptr, CLSCTX_SERVER, IID_IDispatch, &app), S_OK);
        int helper = 0, office = 0;
        ASSERT_TRUE(OfficeKitProcessIds(static_cast<IDispatch*>(app), &helper, &office));
        // The id is used as a group to search for and as a target for kill, where 0 would mean
        // this process's own group.
        ASSERT_GT(office, 1);
        // Has to be taken while the office runs, as /proc shows nothing of it afterwards. Checking
        // below that the socket files exist now gives their later absence a meaning.
        const OfficeHeld held = officeHeld(office);
        // The pipe the helper calls through and the profile's own.
        EXPECT_GE(held.sockets.size(), 2u);
        for (const std::string& path : held.sockets) {
            struct stat st {};
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        }
        ASSERT_FALSE(held.temps.empty());
        // rfind with position 0 tests for a prefix. The "/" at its end demands a folder inside the
        // test's own, so the test's folder itself would not pass.
        for (const std::string& temp : held.temps) EXPECT_EQ(temp.rfind(folder + "/", 0), 0u) << temp;
        if (killHelper) {
            // SIGKILL cannot be caught, so the helper gets no chance to end the office or remove
            // anything itself.
            ASSERT_EQ(kill(helper, SIGKILL), 0);
        }
        static_cast<IDispatch*>(app)->Release();
        // Checked straight after the release in both rounds: the office must be gone when Release
        // returns, even with the helper already dead.
        EXPECT_NE(kill(office, 0), 0);
        for (const std::string& path : held.sockets) {
            struct stat st {};
            EXPECT_NE(lstat(path.c_str(), &st), 0) << path;
        }
        // Runs at the end of each round, so the second round also starts with an empty folder.
        EXPECT_EQ(officeEntries(folder), std::vector<std::string>{});
    }
    OfficeKitUnregister();
    if (before) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// Vector answers through a stand-in helper of a few lines (no office started): numbers apart by
// spaces become a vector of floats from index 1; anything else in them is a failed call.
TEST(OfficeKitVectors, NumberListsBecomeFloatVectorsAndBadOnesFail) {
    std::string folder = officeTestDir();
    ASSERT_FALSE(folder.empty());
    const std::string helper = folder + "/helper.py";
    // The stream is a temporary that closes the file at the end of this statement. The script
    // first prints its own process id and then answers each line of JSON with one line. A lookup
    // ("k" is "h") succeeds only for names in answers, and "q" ends it. Each answer is flushed,
    // because output to a pipe is otherwise buffered while the reader waits for it.
    std::ofstream(helper) << "import json, os, sys\n"
                             "print(json.dumps({'t': 'i4', 'v': os.getpid()}), flush=True)\n"
                             "answers = {'Good': {'t': 'r4a', 'v': '1.5 -2.25 1e3'}, 'Bad': {'t': 'r4a', 'v': '1 x'},\n"
                             "           'Huge': {'t': 'r4a', 'v': '1e99'}, 'Empty': {'t': 'r4a', 'v': ''}}\n"
                             "for line in sys.stdin:\n"
                             "    r = json.loads(line)\n"
                             "    if r.get('q'):\n"
                             "        break\n"
                             "    if 'r' in r:\n"
                             "        a = {'t': 'empty'}\n"
                             "    elif r.get('k') == 'h':\n"
                             "        a = {'t': 'empty'} if r['n'] in answers else {'e': 'member'}\n"
                             "    else:\n"
                             "        a = answers.get(r['n'], {'e': 'member'})\n"
                             "    print(json.dumps(a), flush=True)\n";
    setenv("PD_REGISTRY_DIR", folder.c_str(), 1);
    // The helper's path and the registry folder are both set before the class is registered and an
    // object made, so this test uses the script instead of the real helper.
    setenv("PD_OFFICE_HELPER", helper.c_str(), 1);
    ASSERT_TRUE(OfficeKitRegister(false));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"PowerPoint.Application", &clsid), S_OK);
    void* made = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &made), S_OK);
    auto* app = static_cast<IDispatch*>(made);

    VARIANT v;
    ASSERT_EQ(officeInvoke(app, u"Good", DISPATCH_PROPERTYGET, {}, &v), S_OK);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_R4);
    ASSERT_NE(v.parray, nullptr);
    EXPECT_EQ(v.parray->rgsabound[0].lLbound, 1);
    ASSERT_EQ(v.parray->rgsabound[0].cElements, 3u);
    const float want[] = {1.5f, -2.25f, 1000.0f};
    for (LONG k = 0; k < 3; ++k) {
        LONG at = k + 1;
        float f = 0;
        ASSERT_EQ(SafeArrayGetElement(v.parray, &at, &f), S_OK);
        // Exact comparison is right here, since 1.5, -2.25 and 1000 have exact binary forms.
        EXPECT_EQ(f, want[k]) << k;
    }
    VariantClear(&v);
    // A list without numbers is a successful call: it gives a vector of no elements, not an empty
    // VARIANT or an error.
    ASSERT_EQ(officeInvoke(app, u"Empty", DISPATCH_PROPERTYGET, {}, &v), S_OK);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_R4);
    EXPECT_EQ(v.parray->rgsabound[0].cElements, 0u);
    VariantClear(&v);
    // "1 x" starts with a good number, yet the whole call fails and no partial vector is returned.
    // 1e99 is well formed but beyond the range of a 32-bit float, about 3.4e38, and is refused
    // instead of becoming infinity.
    for (const char16_t* bad : {u"Bad", u"Huge"}) {
        EXPECT_EQ(officeInvoke(app, bad, DISPATCH_PROPERTYGET, {}, &v), DISP_E_EXCEPTION);
        EXPECT_EQ(v.vt, VT_EMPTY);
        VariantClear(&v);
    }
    // The last object goes first, so the helper is finished before the class is unregistered and
    // the folder with its script is deleted.
    app->Release();
    OfficeKitUnregister();
    unsetenv("PD_OFFICE_HELPER");
    unsetenv("PD_REGISTRY_DIR");
    EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

}  // namespace

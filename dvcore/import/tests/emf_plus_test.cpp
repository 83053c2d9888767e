// Metafiles re-recorded through GDI+ before playing: which first comment asks for it, the
// frame at screen resolution, the calls a stand-in GDI+ library gets and their order, the
// silent fallback at every failure, and the temporary files that never stay behind.
#include "emf_plus.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "emf_player.h"
#include "emf_test_support.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

constexpr DWORD kEpTestComment = 70;
constexpr BYTE kEpTestEllipse = 1;
constexpr BYTE kEpTestRectangle = 5;

// A comment record's body: data size, then the 4-byte identifier and more bytes.
std::vector<BYTE> CommentBody(const char* id, size_t extra = 8) {
    // With the default extra of 8 the body is 16 bytes and the stored data size is 12, since the
    // size counts the identifier but not itself. Behind the 8-byte record head that makes a
    // 24-byte record.
    std::vector<BYTE> b(4 + 4 + extra, 0);
    const DWORD size = static_cast<DWORD>(4 + extra);
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 4, id, 4);
    return b;
}

// A header of 108 bytes, so the first record added starts at offset 108 and its size field is at
// 112. The tests patch those offsets directly.
TestEmf EpEmf() { return TestEmf({0, 0, 21000, 29700}, {960, 960}, {254, 254}, {0, 0, 959, 959}, 108); }

std::vector<BYTE> WithEllipse(TestEmf emf) { return emf.Rec(EMR_ELLIPSE, {10, 10, 50, 40}).Finish(); }

// A folder that can't be opened gives an empty list, the same as a folder with nothing in it.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST(EmfPlusDetection, FirstCommentDecides) {
    // The comment directly follows the header here, so the patch below changes its own size from
    // 24 to 12, under the 16 bytes that hold a record head, a data size and an identifier.
    std::vector<BYTE> cutComment = WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("ABCD")));
    const DWORD tiny = 12;
    std::memcpy(cutComment.data() + 108 + 4, &tiny, 4);
    // In this file and the next, the patched record is the EMR_SAVEDC before the comment. The walk
    // has to stop there and must not reach the "ABCD" comment, which would otherwise ask for
    // conversion.
    std::vector<BYTE> tinyRecord = WithEllipse(EpEmf().Rec(EMR_SAVEDC, {}).Raw(kEpTestComment, CommentBody("ABCD")));
    const DWORD four = 4;
    std::memcpy(tinyRecord.data() + 108 + 4, &four, 4);
    std::vector<BYTE> pastEnd = WithEllipse(EpEmf().Rec(EMR_SAVEDC, {}).Raw(kEpTestComment, CommentBody("ABCD")));
    // A multiple of four, so alignment is no ground for refusing it. Added to an offset it runs
    // far past the end of the data.
    const DWORD huge = 0x7FFFFFF0;
    std::memcpy(pastEnd.data() + 108 + 4, &huge, 4);
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        bool convert;
    };
    // The rows with two comments end in "ABCD", which alone would give true. They therefore show
    // that a later comment can't overturn what the first one decided.
    const Case cases[] = {
        {"another identifier", WithEllipse(EpEmf().Rec(EMR_SAVEDC, {}).Raw(kEpTestComment, CommentBody("ABCD"))), true},
        {"EMF+ first", WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("EMF+")).Raw(kEpTestComment, CommentBody("ABCD"))),
         false},
        {"GDIC first", WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("GDIC")).Raw(kEpTestComment, CommentBody("ABCD"))),
         false},
        {"no comment", WithEllipse(EpEmf()), false},
        {"header under the first form's 88 bytes",
         WithEllipse(TestEmf({0, 0, 21000, 29700}, {960, 960}, {254, 254}, {0, 0, 959, 959}, 84)
                         .Raw(kEpTestComment, CommentBody("ABCD"))),
         false},
        {"comment under 16 bytes", cutComment, false},
        {"record under 8 bytes", tinyRecord, false},
        {"record past the end", pastEnd, false},
    };
    for (const Case& c : cases) {
        BYTE header[kPDEmfHeaderCopy] = {};
        EXPECT_EQ(CPDEmfPlayer::DetectEmfPlus(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), header), c.convert)
            << c.what;
        // The header copy is compared just for the accepted files. For a refused one the test sets
        // no expectation on the buffer.
        if (c.convert) {
            EXPECT_EQ(std::memcmp(header, c.bytes.data(), kPDEmfHeaderCopy), 0) << c.what;
        }
    }
    // Null data with a nonzero size, and below it good data with a size of zero, are both refused.
    // The header pointer may be null in these refused calls.
    EXPECT_FALSE(CPDEmfPlayer::DetectEmfPlus(nullptr, 200, nullptr));
    const std::vector<BYTE> bytes = cases[0].bytes;
    EXPECT_FALSE(CPDEmfPlayer::DetectEmfPlus(bytes.data(), 0, nullptr));
    // The record count stops the walk before the comment.
    std::vector<BYTE> counted = bytes;
    // Offset 52 is the header's record count, which includes the header itself. A count of 2
    // covers the header and EMR_SAVEDC, so the comment in third place is never looked at.
    const DWORD two = 2;
    std::memcpy(counted.data() + 52, &two, 4);
    EXPECT_FALSE(CPDEmfPlayer::DetectEmfPlus(counted.data(), static_cast<DWORD>(counted.size()), nullptr));
}

TEST(EmfPlusFrame, ScreenPixelsFromHundredthsOfMillimetres) {
    // 1024 px over 320 mm and 768 px over 240 mm are both 3.2 px per mm. The frame is 210 x 297
    // mm, which gives 672 x 950.4 px.
    const GpRectF r = EmfPlusFrameRect(RECT{0, 0, 21000, 29700}, 1024, 768, 320, 240);
    EXPECT_FLOAT_EQ(r.X, 0.0f);
    EXPECT_FLOAT_EQ(r.Y, 0.0f);
    EXPECT_FLOAT_EQ(r.Width, 672.0f);
    EXPECT_FLOAT_EQ(r.Height, 950.4f);
    // An offset frame keeps its origin: 10 mm gives 32 px and 5 mm gives 16 px. The width comes
    // from right minus left, 200 mm or 640 px, not from the right edge.
    const GpRectF moved = EmfPlusFrameRect(RECT{1000, 500, 21000, 29700}, 1024, 768, 320, 240);
    EXPECT_FLOAT_EQ(moved.X, 32.0f);
    EXPECT_FLOAT_EQ(moved.Y, 16.0f);
    EXPECT_FLOAT_EQ(moved.Width, 640.0f);
}

class EmfPlusConversionTest : public ::testing::Test {
protected:
    using ResetFn = void (*)(const unsigned char*, size_t, const char*);
    using CallsFn = const char* (*)();
    using RecordingFn = void (*)(float*, int*, size_t*, const unsigned char**);

    void SetUp() override {
        char self[MAX_PATH] = {};
        // GetModuleFileNameA fills the buffer and returns the length. Both arguments are evaluated
        // before the string is built, so it reads the finished path.
        const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
        m_fakeFolder = exe.substr(0, exe.rfind('/') + 1) + "fake_gdiplus/";
        std::string pattern = ::testing::TempDir() + "/emfplus_XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_temp = pattern;
        Keep("PD_GDIPLUS_DIR", m_fakeFolder);
        Keep("TMPDIR", m_temp);
        // Drops a library the converter may still hold from an earlier test. Without this the new
        // PD_GDIPLUS_DIR would have no effect, because a loaded library is kept.
        FreeConverterGdiPlus();
        m_fake = LoadLibraryA((m_fakeFolder + kGdiPlusSystemLibrary).c_str());
        ASSERT_NE(m_fake, nullptr);
        m_reset = Proc<ResetFn>("FakeGdiPlusReset");
        m_calls = Proc<CallsFn>("FakeGdiPlusCalls");
        m_recording = Proc<RecordingFn>("FakeGdiPlusRecording");
        ASSERT_TRUE(m_reset && m_calls && m_recording);
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
    }

    // GoogleTest calls this even after a fatal failure in SetUp, so the library may be missing.
    // The converter's reference is released before the test's own.
    void TearDown() override {
        FreeConverterGdiPlus();
        if (m_fake) {
            FreeLibrary(m_fake);
        }
        // Puts back the values from before SetUp. Tests can therefore change these two variables
        // with plain setenv or unsetenv and needn't restore them.
        for (auto& [name, old] : m_env) {
            if (old) {
                setenv(name.c_str(), old->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // rmdir removes an empty folder but not one that still holds files, so a temporary file
        // left by a test would keep the folder on disk.
        rmdir(m_temp.c_str());
    }

    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // empty optional records that the variable was unset, which differs from being set to an empty
    // string.
    void Keep(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        m_env.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    template <typename Fn>
    Fn Proc(const char* name) {
        // The step through a plain function pointer type avoids the compiler's warning about
        // casting between unlike function types. A name that isn't found stays null, which SetUp
        // asserts against.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m_fake, name)));
    }

    // The path operations the played metafile built.
    std::vector<BYTE> Play(const std::vector<BYTE>& emf) {
        // A new target for each call, so objects from an earlier metafile can't be counted again.
        m_target = std::make_unique<CPDTableShape>();
        m_target->SetDocument(&m_doc);
        CPDEmfPlayer player(emf.data(), static_cast<DWORD>(emf.size()), &m_doc, m_target.get(), RECT{0, 0, 0, 0});
        // Playing must succeed in the fallback cases too: a failed conversion isn't a failed
        // import.
        EXPECT_TRUE(player.Play());
        std::vector<BYTE> ops;
        for (CPDObject* o : DrawnObjects(*m_target)) {
            // Other kinds of object are skipped, so the result lists the paths in drawing order.
            if (auto* p = dynamic_cast<CPDPathObject*>(o)) {
                ops.push_back(p->GetRecord().operation);
            }
        }
        return ops;
    }

    void ResetFake(const std::vector<BYTE>& result, const char* failAt = nullptr) {
        m_reset(result.data(), result.size(), failAt);
    }

    // What the stand-in was asked to record: the frame, type, unit, drawing place and whether
    // a reference context came (typeUnitDraw), and the source file's bytes.
    struct Recording {
        float frame[4] = {};
        int typeUnitDraw[5] = {};
        std::vector<BYTE> source;
    };
    Recording Recorded() const {
        Recording r;
        size_t sourceSize = 0;
        const unsigned char* source = nullptr;
        m_recording(r.frame, r.typeUnitDraw, &sourceSize, &source);
        r.source.assign(source, source + sourceSize);
        return r;
    }

    // The frame (0.01 mm) in pixels of this machine's screen.
    static GpRectF ScreenFrame(const RECT& frame) {
        // The expected frame depends on the screen of the machine running the test. It goes
        // through the same EmfPlusFrameRect as the code under test, whose arithmetic is checked
        // with fixed numbers in the EmfPlusFrame test.
        HDC screen = GetDC(nullptr);
        const GpRectF r = EmfPlusFrameRect(frame, GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES),
                                           GetDeviceCaps(screen, HORZSIZE), GetDeviceCaps(screen, VERTSIZE));
        ReleaseDC(nullptr, screen);
        return r;
    }

    std::string m_fakeFolder;
    std::string m_temp;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_env;
    HMODULE m_fake = nullptr;
    ResetFn m_reset = nullptr;
    CallsFn m_calls = nullptr;
    RecordingFn m_recording = nullptr;
    TestApp m_app;
    // Takes the address of m_app, so it must be declared after it. m_target comes later still and
    // is destroyed before the document it points to.
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    std::unique_ptr<CPDTableShape> m_target;
};

// What the stand-in records: a plain metafile with one rectangle.
std::vector<BYTE> Rerecorded() { return EpEmf().Rec(EMR_RECTANGLE, {0, 0, 100, 100}).Finish(); }

TEST_F(EmfPlusConversionTest, OtherCommentsAreReRecordedThroughGdiPlus) {
    const std::vector<BYTE> original = WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("ABCD")));
    ResetFake(Rerecorded());
    // A rectangle means the recording was played; an ellipse would mean the original was.
    EXPECT_EQ(Play(original), std::vector<BYTE>{kEpTestRectangle});
    // Release runs in reverse: the source image, the graphics, the metafile it draws into, and
    // GDI+ itself last.
    EXPECT_STREQ(m_calls(),
                 "GdiplusStartup,GdipRecordMetafileFileName,GdipGetImageGraphicsContext,GdipLoadImageFromFile,"
                 "GdipDrawImageI,GdipDisposeImage(image),GdipDeleteGraphics,GdipDisposeImage(metafile),"
                 "GdiplusShutdown");
    const Recording recorded = Recorded();
    const GpRectF expected = ScreenFrame(RECT{0, 0, 21000, 29700});
    EXPECT_FLOAT_EQ(recorded.frame[2], expected.Width);
    EXPECT_FLOAT_EQ(recorded.frame[3], expected.Height);
    EXPECT_EQ(recorded.typeUnitDraw[0], 3);  // an enhanced metafile only
    EXPECT_EQ(recorded.typeUnitDraw[1], 2);  // frame in pixels
    EXPECT_EQ(recorded.typeUnitDraw[2], 0);
    EXPECT_EQ(recorded.typeUnitDraw[4], 1);  // a reference context was given
    // The temporary file handed to GDI+ must hold the original metafile byte for byte.
    EXPECT_EQ(recorded.source, original);
    EXPECT_TRUE(FilesIn(m_temp).empty());
}

// The first form of the header (88 bytes, no pixel-format or OpenGL fields) is converted
// like the later ones, with the frame its own bytes hold.
TEST_F(EmfPlusConversionTest, TheFirstHeaderFormIsReRecordedToo) {
    // A frame that starts at 5 x 10 mm and measures 100 x 200 mm, so the origin is tested as well
    // as the size.
    const RECT frameMm{500, 1000, 10500, 21000};
    const std::vector<BYTE> original =
        WithEllipse(TestEmf(frameMm, {960, 960}, {254, 254}, {0, 0, 959, 959}, 88).Raw(kEpTestComment, CommentBody("ABCD")));
    BYTE header[kPDEmfHeaderCopy];
    // Filled with a nonzero pattern so that the zeros expected after byte 88 must have been
    // written by DetectEmfPlus.
    std::memset(header, 0xCC, sizeof header);
    ASSERT_TRUE(CPDEmfPlayer::DetectEmfPlus(original.data(), static_cast<DWORD>(original.size()), header));
    EXPECT_EQ(std::vector<BYTE>(header, header + 88), std::vector<BYTE>(original.begin(), original.begin() + 88));
    EXPECT_EQ(std::vector<BYTE>(header + 88, header + kPDEmfHeaderCopy), std::vector<BYTE>(kPDEmfHeaderCopy - 88, 0));
    ResetFake(Rerecorded());
    EXPECT_EQ(Play(original), std::vector<BYTE>{kEpTestRectangle});
    const Recording recorded = Recorded();
    const GpRectF expected = ScreenFrame(frameMm);
    EXPECT_FLOAT_EQ(recorded.frame[0], expected.X);
    EXPECT_FLOAT_EQ(recorded.frame[1], expected.Y);
    EXPECT_FLOAT_EQ(recorded.frame[2], expected.Width);
    EXPECT_FLOAT_EQ(recorded.frame[3], expected.Height);
    EXPECT_EQ(recorded.source, original);
    // A header shorter than the first form holds no frame: played as it is.
    std::vector<BYTE> cut = original;
    // Changes just the header's size field at offset 4, from 88 to 84.
    const DWORD shortHeader = 84;
    std::memcpy(cut.data() + 4, &shortHeader, 4);
    EXPECT_FALSE(CPDEmfPlayer::DetectEmfPlus(cut.data(), static_cast<DWORD>(cut.size()), header));
}

TEST_F(EmfPlusConversionTest, EmfPlusAndGdiCommentsPlayAsTheyAre) {
    for (const char* id : {"EMF+", "GDIC"}) {
        ResetFake(Rerecorded());
        EXPECT_EQ(Play(WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody(id)).Raw(kEpTestComment, CommentBody("ABCD")))),
                  std::vector<BYTE>{kEpTestEllipse})
            << id;
        // An empty list shows that GDI+ wasn't even started.
        EXPECT_STREQ(m_calls(), "") << id;
    }
}

TEST_F(EmfPlusConversionTest, EveryFailurePlaysTheOriginal) {
    const std::vector<BYTE> original = WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("ABCD")));
    struct Case {
        const char* failAt;
        const char* calls;
    };
    // Each list ends with the release of exactly what had succeeded. If loading the image fails
    // there is no image to dispose, but the graphics and the metafile still go. A failed startup
    // gets no shutdown. A failed draw makes the same calls as a success, so only the draw's status
    // tells them apart.
    const Case cases[] = {
        {"GdiplusStartup", "GdiplusStartup"},
        {"GdipRecordMetafileFileName", "GdiplusStartup,GdipRecordMetafileFileName,GdiplusShutdown"},
        {"GdipGetImageGraphicsContext",
         "GdiplusStartup,GdipRecordMetafileFileName,GdipGetImageGraphicsContext,GdipDisposeImage(metafile),"
         "GdiplusShutdown"},
        {"GdipLoadImageFromFile",
         "GdiplusStartup,GdipRecordMetafileFileName,GdipGetImageGraphicsContext,GdipLoadImageFromFile,"
         "GdipDeleteGraphics,GdipDisposeImage(metafile),GdiplusShutdown"},
        {"GdipDrawImageI",
         "GdiplusStartup,GdipRecordMetafileFileName,GdipGetImageGraphicsContext,GdipLoadImageFromFile,"
         "GdipDrawImageI,GdipDisposeImage(image),GdipDeleteGraphics,GdipDisposeImage(metafile),GdiplusShutdown"},
    };
    for (const Case& c : cases) {
        ResetFake(Rerecorded(), c.failAt);
        EXPECT_EQ(Play(original), std::vector<BYTE>{kEpTestEllipse}) << c.failAt;
        EXPECT_STREQ(m_calls(), c.calls) << c.failAt;
        EXPECT_TRUE(FilesIn(m_temp).empty()) << c.failAt;
    }
    // GDI+ that records nothing.
    ResetFake({});
    // No call is told to fail here, so the fallback has to come from the empty recording itself.
    EXPECT_EQ(Play(original), std::vector<BYTE>{kEpTestEllipse});
    EXPECT_TRUE(FilesIn(m_temp).empty());
}

TEST_F(EmfPlusConversionTest, GdiPlusIsTakenOnlyFromTheSystemFolder) {
    FreeConverterGdiPlus();
    setenv("PD_GDIPLUS_DIR", m_temp.c_str(), 1);  // a folder without the library
    ResetFake(Rerecorded());
    EXPECT_EQ(LoadConverterGdiPlus(), nullptr);
    EXPECT_EQ(Play(WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("ABCD")))), std::vector<BYTE>{kEpTestEllipse});
    EXPECT_STREQ(m_calls(), "");
    // Found later: loaded once and kept.
    setenv("PD_GDIPLUS_DIR", m_fakeFolder.c_str(), 1);
    // The earlier failure isn't remembered, so a later call can still succeed. The handle equals
    // m_fake because loading the same file again returns the same module.
    HMODULE first = LoadConverterGdiPlus();
    EXPECT_EQ(first, m_fake);
    EXPECT_EQ(LoadConverterGdiPlus(), first);
}

TEST_F(EmfPlusConversionTest, TheSystemsGdiPlusThatCannotRecordLeavesTheOriginal) {
    // The library the platform's GDI+ folder holds: it makes no metafile from a recording.
    unsetenv("PD_GDIPLUS_DIR");
    // Must follow the change of environment and come before the next load, or a library loaded
    // earlier would be kept.
    FreeConverterGdiPlus();
    std::string folder;
    if (!FindGdiPlusFolder(&folder)) {
        GTEST_SKIP() << "no GDI+ library in the system's folder";
    }
    ASSERT_NE(LoadConverterGdiPlus(), nullptr);
    EXPECT_NE(LoadConverterGdiPlus(), m_fake);
    EXPECT_EQ(Play(WithEllipse(EpEmf().Raw(kEpTestComment, CommentBody("ABCD")))), std::vector<BYTE>{kEpTestEllipse});
    EXPECT_TRUE(FilesIn(m_temp).empty());
}

}  // namespace

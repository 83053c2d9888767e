/*
 * Checks the flat GDI+ calls against a real libgdiplus: how the library is found, fetched, loaded
 * and dropped, what the calls return while it is missing, and how drawing, decoding and refusing
 * pictures turn out. The fixture gives each test an unloaded library, an empty registry and a
 * folder of its own, and tests steer the search through environment variables that are put back
 * when their holder goes out of scope. Pictures reach the decoder through a small in-memory
 * stream, often a valid file with one header field overwritten. Tests that need the library skip
 * themselves when it is not installed.
 */
#include "gdiplus_binding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "gdiplus_loader.h"
#include "gif_testing.h"

namespace {

namespace fs = std::filesystem;

// A memory DC over a top-down 32-bpp DIB section, white with its alpha bytes clear.
struct WhiteCanvas : MemoryCanvas {
    // The fill writes width times height pixels in one run, which works because 32-bit rows have
    // no padding.
    WhiteCanvas(int w, int h) : MemoryCanvas(w, h) {
        std::fill_n(reinterpret_cast<uint32_t*>(Bits()), static_cast<size_t>(w) * static_cast<size_t>(h), 0x00FFFFFFu);
    }
    // Masks off the top byte, so comparisons see only the colour whatever drawing does to the
    // alpha. Red is in bits 16 to 23 and blue in the lowest eight.
    uint32_t Rgb(int x, int y) const { return reinterpret_cast<const uint32_t*>(Bits())[y * Width() + x] & 0xFFFFFF; }
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Copies the old value at once, because the pointer from getenv may no longer hold after
    // setenv.
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that was unset before is removed again, not left empty; the optional keeps
        // those two cases apart.
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers here pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// A fresh registry and a temporary folder for each test; the library forgotten
// before and after.
class GdiPlusBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading is process-wide state, so a library left over from an earlier test would hide
        // what this one is meant to search for.
        UnloadGdiPlus();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        m_folder = fs::path(::testing::TempDir()) / ("gdiplus_" + std::to_string(getpid()));
        fs::create_directories(m_folder / "registry");
        m_registry.emplace("PD_REGISTRY_DIR", (m_folder / "registry").string());
    }
    void TearDown() override {
        // The library goes first, since a test may have loaded a copy from the folder that is
        // deleted below. The error code form of remove_all keeps a failed clean-up from throwing.
        UnloadGdiPlus();
        m_registry.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // Hides the system's copy of the library.
    ScopedEnv HideSystemLibrary() { return ScopedEnv("PD_GDIPLUS_DIR", (m_folder / "empty").string()); }

    // A length of 0 or one that does not fit the buffer counts as not installed, so the path is
    // used only when it is complete.
    static bool SystemLibraryPresent() {
        char folder[260];
        const UINT n = GetGdiPlusSystemDirectory(folder, sizeof folder);
        return n > 0 && n < sizeof folder && fs::exists(fs::path(folder) / kGdiPlusSystemLibrary);
    }

    fs::path m_folder;
    std::optional<ScopedEnv> m_registry;
};

// The fetcher's calls; it brings the system's library back into the search when told to.
int g_gdiplusFetches = 0;
bool g_gdiplusFetchBrings = false;
std::string g_gdiplusFetchFolder;
// A plain function whose behaviour and call count live in globals, as it is handed over without
// any state of its own. It replaces the value that the test's ScopedEnv set, and that object still
// restores the original at the end.
bool FetchGdiPlusForTest() {
    ++g_gdiplusFetches;
    if (g_gdiplusFetchBrings) {
        setenv("PD_GDIPLUS_DIR", g_gdiplusFetchFolder.c_str(), 1);
    }
    return g_gdiplusFetchBrings;
}

TEST_F(GdiPlusBinding, AMissingLibraryIsFetchedAndSearchedForAgain) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    char folder[260] = {};
    // Read before the library is hidden, because the fetcher later points the search back at this
    // folder.
    GetGdiPlusSystemDirectory(folder, sizeof folder);
    g_gdiplusFetchFolder = folder;
    ScopedEnv hidden = HideSystemLibrary();
    SetGdiPlusFetcher(FetchGdiPlusForTest);
    g_gdiplusFetches = 0;
    g_gdiplusFetchBrings = false;
    // The fetcher is asked once and brings nothing, so loading fails. The next call asks again,
    // which shows that a failure is not remembered.
    EXPECT_EQ(LoadGdiPlus(), nullptr);
    EXPECT_EQ(g_gdiplusFetches, 1);
    g_gdiplusFetchBrings = true;
    EXPECT_NE(LoadGdiPlus(), nullptr);
    EXPECT_EQ(g_gdiplusFetches, 2);
    // Once loaded it is not fetched again.
    EXPECT_NE(LoadGdiPlus(), nullptr);
    EXPECT_EQ(g_gdiplusFetches, 2);
    // The fetcher would otherwise stay set for the tests that run after this one.
    SetGdiPlusFetcher(nullptr);
}

TEST_F(GdiPlusBinding, MissingLibraryGivesTheFallbackResults) {
    ScopedEnv hidden = HideSystemLibrary();
    GpPen* pen = nullptr;
    for (int call = 0; call < 2; ++call) {  // every call searches again and fails again
        EXPECT_EQ(GdipCreatePen1(0xFF000000, 1.0f, Gdiplus::UnitPixel, &pen), Gdiplus::GenericError);
        EXPECT_EQ(GdipAlloc(16), nullptr);
        // These two calls have no result to check; the point is that they return without a library
        // behind them.
        GdipFree(nullptr);
        GdiplusShutdown(0);
        EXPECT_EQ(LoadGdiPlus(), nullptr);
    }
    // The failed calls must leave the output pointer as it was.
    EXPECT_EQ(pen, nullptr);
    WhiteCanvas canvas(4, 4);
    GpGraphics* graphics = nullptr;
    EXPECT_EQ(GdipCreateFromHDC(canvas.Dc(), &graphics), Gdiplus::GenericError);
    // The graphics pointer is still null here, and the call gives the fallback result without a
    // library to pass it to.
    EXPECT_EQ(GdipDeleteGraphics(graphics), Gdiplus::GenericError);
    EXPECT_EQ(canvas.Rgb(0, 0), 0xFFFFFFu);
}

TEST_F(GdiPlusBinding, LinearGradientFillsAMemoryDc) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    // A width of 101 puts x = 50 exactly in the middle between the first column, 0, and the last,
    // 100.
    WhiteCanvas canvas(101, 10);
    GpGraphics* graphics = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(canvas.Dc(), &graphics), Gdiplus::Ok);
    const GpRectF rect{0, 0, 101, 10};
    GpLineGradient* brush = nullptr;
    ASSERT_EQ(GdipCreateLineBrushFromRectWithAngle(&rect, 0xFFFF0000, 0xFF0000FF, 0.0f, FALSE, Gdiplus::WrapModeTile,
                                                   &brush),
              Gdiplus::Ok);
    // Only rows 0 to 4 are painted, so the probe at row 7 must still find white.
    EXPECT_EQ(GdipFillRectangleI(graphics, brush, 0, 0, 101, 5), Gdiplus::Ok);
    EXPECT_EQ(GdipDeleteBrush(brush), Gdiplus::Ok);
    EXPECT_EQ(GdipDeleteGraphics(graphics), Gdiplus::Ok);
    // Pixels as 0x00RRGGBB: red on the left, blue on the right, half of each between.
    struct Probe {
        int x, y;
        int red, green, blue;
    } const probes[] = {{0, 0, 255, 0, 0}, {100, 2, 0, 0, 255}, {50, 4, 128, 0, 128}, {50, 7, 255, 255, 255}};
    for (const Probe& p : probes) {
        const uint32_t rgb = canvas.Rgb(p.x, p.y);
        // Half of 255 is about 128, and the tolerance of 6 leaves room for how the gradient is
        // rounded.
        EXPECT_NEAR(int(rgb >> 16 & 0xFF), p.red, 6) << p.x << "," << p.y;
        EXPECT_NEAR(int(rgb >> 8 & 0xFF), p.green, 6) << p.x << "," << p.y;
        EXPECT_NEAR(int(rgb & 0xFF), p.blue, 6) << p.x << "," << p.y;
    }
}

// A COM stream over bytes in memory, laid out as the interface is.
struct MemoryStream {
    // The stream is cast to IStream, so the order of these virtual methods is the layout the
    // library calls through. Adding, moving or removing one, or putting a virtual destructor among
    // them, would send calls to the wrong method. Nothing after Seek is provided.
    virtual HRESULT QueryInterface(const GUID*, void** out) {
        *out = nullptr;
        return static_cast<HRESULT>(0x80004002);
    }
    // The counts are constant because the tests keep the stream on the stack; a Release must not
    // destroy it.
    virtual ULONG AddRef() { return 1; }
    virtual ULONG Release() { return 1; }
    virtual HRESULT Read(void* out, ULONG size, ULONG* got) {
        // Near the end fewer bytes are handed out than asked for, and at the end none, still with
        // success. The subtraction relies on at never passing the size, which Seek upholds.
        const size_t n = std::min<size_t>(size, bytes.size() - at);
        // An empty vector may give a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0) std::memcpy(out, bytes.data() + at, n);
        at += n;
        *got = static_cast<ULONG>(n);
        return 0;
    }
    virtual HRESULT Write(const void*, ULONG, ULONG*) { return static_cast<HRESULT>(0x80004005); }
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* position) {
        // Only moves counted from the start are accepted. The position just past the last byte is
        // allowed and makes the next read return nothing.
        if (origin != 0 || move < 0 || static_cast<size_t>(move) > bytes.size()) return static_cast<HRESULT>(0x80004005);
        at = static_cast<size_t>(move);
        if (position) *position = at;
        return 0;
    }

    std::vector<BYTE> bytes;
    size_t at = 0;
};

// A 2 x 1 24-bit BMP file: red, then green.
std::vector<BYTE> TwoPixelBmp() {
    // Pixels are stored as blue, green, red. Two pixels take 6 bytes and the row is padded to a
    // multiple of four, hence 8.
    const BYTE pixels[8] = {0, 0, 255, 0, 255, 0, 0, 0};
    BITMAPFILEHEADER file{0x4D42, 14 + 40 + 8, 0, 0, 14 + 40};
    // The tests below overwrite fields of this header in place. It starts at byte 14, which puts
    // the width at 18, the height at 22, the image size at 34 and the number of colours at 46. The
    // whole file is 62 bytes.
    BITMAPINFOHEADER info{40, 2, 1, 1, 24, BI_RGB, 8, 2835, 2835, 0, 0};
    std::vector<BYTE> bytes(sizeof file + sizeof info + sizeof pixels);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &info, sizeof info);
    std::memcpy(bytes.data() + sizeof file + sizeof info, pixels, sizeof pixels);
    return bytes;
}

TEST_F(GdiPlusBinding, BitmapFromAMemoryStream) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    MemoryStream stream;
    stream.bytes = TwoPixelBmp();
    stream.at = 5;  // read from the start whatever the position
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::Ok);
    UINT width = 0;
    EXPECT_EQ(GdipGetImageWidth(bitmap, &width), Gdiplus::Ok);
    EXPECT_EQ(width, 2u);
    ARGB colour = 0;
    EXPECT_EQ(GdipBitmapGetPixel(bitmap, 0, 0, &colour), Gdiplus::Ok);
    EXPECT_EQ(colour & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(GdipBitmapGetPixel(bitmap, 1, 0, &colour), Gdiplus::Ok);
    EXPECT_EQ(colour & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(GdipDisposeImage(bitmap), Gdiplus::Ok);

    MemoryStream garbage;
    // Neither five meaningless bytes nor an empty stream may give a bitmap; which error is
    // returned is left open.
    garbage.bytes = {1, 2, 3, 4, 5};
    bitmap = nullptr;
    EXPECT_NE(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&garbage), &bitmap), Gdiplus::Ok);
    MemoryStream empty;
    EXPECT_NE(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&empty), &bitmap), Gdiplus::Ok);
}

TEST_F(GdiPlusBinding, RefusesAGifFrameTooLargeToDecode) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    // A 1 x 1 screen whose frame claims 65281 x 65535 pixels.
    const BYTE gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                        0x2C, 0, 0, 0, 0, 0x01, 0xFF, 0xFF, 0xFF, 0x4D, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
    MemoryStream stream;
    stream.bytes.assign(std::begin(gif), std::end(gif));
    GpBitmap* bitmap = nullptr;
    // The screen is a single pixel, so a check of the screen size alone would let this through.
    // The frame would need about 4.3 billion pixels.
    EXPECT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::OutOfMemory);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(GdiPlusBinding, RefusesABmpThatDeclaresMorePixelBytesThanItHolds) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    MemoryStream stream;
    stream.bytes = TwoPixelBmp();
    const uint32_t declared = 0x0B000800;  // about 184 MB
    // Overwrites the image size in the header while the file stays at 62 bytes.
    std::memcpy(stream.bytes.data() + 34, &declared, sizeof declared);
    GpBitmap* bitmap = nullptr;
    // The library loads and starts up first, so that only the refusal is timed.
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000, 1.0f, Gdiplus::UnitPixel, &pen), Gdiplus::Ok);
    GdipDeletePen(pen);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::OutOfMemory);
    // Only a guard against reading the declared size; a loaded machine may be slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(GdiPlusBinding, ResetLooksEveryFunctionUpAgain) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    GpPen* pen = nullptr;
    ASSERT_EQ(GdipCreatePen1(0xFF000000, 1.0f, Gdiplus::UnitPixel, &pen), Gdiplus::Ok);
    EXPECT_EQ(GdipDeletePen(pen), Gdiplus::Ok);
    void* block = GdipAlloc(16);
    EXPECT_NE(block, nullptr);
    GdipFree(block);
    // Everything made by the library has been released by now, so nothing is left that belongs to
    // the unloaded copy.
    UnloadGdiPlus();
    {
        // The inner block ends the hiding before the last part. The call inside must fail instead
        // of using a function looked up earlier, and the call after it must find the library again
        // without another unload.
        ScopedEnv hidden = HideSystemLibrary();
        EXPECT_EQ(GdipCreatePen1(0xFF000000, 1.0f, Gdiplus::UnitPixel, &pen), Gdiplus::GenericError);
    }
    ASSERT_EQ(GdipCreatePen1(0xFF000000, 1.0f, Gdiplus::UnitPixel, &pen), Gdiplus::Ok);
    EXPECT_EQ(GdipDeletePen(pen), Gdiplus::Ok);
}

// Writes an office install record of that version pointing at the folder.
void WriteOfficeInstall(int version, const fs::path& folder) {
    // The key lands in the fixture's own registry folder. An ASSERT in here ends only this helper,
    // and the test carries on after recording the failure.
    HKEY key = nullptr;
    const std::string name = "SOFTWARE\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Common\\InstallRoot";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string value = folder.string() + "\\";
    // The size counts the terminating zero, which belongs to a REG_SZ value.
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(GdiPlusBinding, OfficeInstallsAreSearchedNewestFirst) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    char system[260];
    GetGdiPlusSystemDirectory(system, sizeof system);
    // The path has to be worked out while the library is still visible, because the copies below
    // are made from it.
    const fs::path library = fs::path(system) / kGdiPlusSystemLibrary;
    ScopedEnv hidden = HideSystemLibrary();
    const fs::path v12 = m_folder / "office12", v11 = m_folder / "office11";
    fs::create_directories(v12);
    fs::create_directories(v11);
    fs::copy_file(library, v11 / "GDIPlus.so");
    WriteOfficeInstall(11, v11);
    // The newer version is tried first and yields nothing, so the search must go on to version 11
    // instead of stopping at the first record.
    WriteOfficeInstall(12, v12);  // present, but its folder holds no library
    char cwd[260];
    // The search must leave the current directory as it found it, so it is noted here and compared
    // at the end.
    GetCurrentDirectoryA(sizeof cwd, cwd);
    HMODULE module = FindOfficeGdiPlus();
    ASSERT_NE(module, nullptr);
    char path[260];
    ASSERT_GT(GetModuleFileNameA(module, path, sizeof path), 0u);
    // The folder is put in canonical form because the temporary directory may be reached through a
    // link, while the module reports its real path.
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical(v11));
    FreeLibrary(module);
    char after[260];
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(cwd, after);
}

TEST_F(GdiPlusBinding, LibraryBesideTheViewerModuleIsFoundAndTheFolderRestored) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    char system[260];
    GetGdiPlusSystemDirectory(system, sizeof system);
    const fs::path library = fs::path(system) / kGdiPlusSystemLibrary;
    ScopedEnv hidden = HideSystemLibrary();
    // Any module of that folder stands for the viewer's; the library lies beside it.
    const fs::path viewer = m_folder / "viewer";
    fs::create_directories(viewer);
    // A file that can really be loaded is needed here, so a copy of the library plays that part
    // under another name.
    fs::copy_file(library, viewer / "viewer.so");
    fs::copy_file(library, viewer / "GDIPlus.so");
    HMODULE own = LoadLibraryA((viewer / "viewer.so").c_str());
    ASSERT_NE(own, nullptr);
    char before[260];
    GetCurrentDirectoryA(sizeof before, before);
    HMODULE module = LoadGdiPlusLibrary(own);
    ASSERT_NE(module, nullptr);
    char path[260];
    ASSERT_GT(GetModuleFileNameA(module, path, sizeof path), 0u);
    // The full path is compared, which tells the library apart from the copy loaded as viewer.so
    // in the same folder.
    EXPECT_EQ(fs::path(path), fs::canonical(viewer / "GDIPlus.so"));
    char after[260];
    GetCurrentDirectoryA(sizeof after, after);
    EXPECT_STREQ(before, after);
    FreeLibrary(module);
    FreeLibrary(own);
}

TEST_F(GdiPlusBinding, NoOfficeInstallFindsNothing) {
    // The registry is new and no test code has written an install record to it, so there is no
    // folder to look in.
    EXPECT_EQ(FindOfficeGdiPlus(), nullptr);
}

}  // namespace

namespace {

TEST_F(GdiPlusBinding, GraphicsOnADcKeepsToItsClip) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    WhiteCanvas canvas(20, 10);
    HRGN clip = CreateRectRgn(0, 0, 10, 10);
    // The device context takes a copy of the region, so the original can be deleted straight away.
    // The clip is in place before the graphics object is made.
    SelectClipRgn(canvas.Dc(), clip);
    DeleteObject(clip);
    GpGraphics* graphics = nullptr;
    ASSERT_EQ(GdipCreateFromHDC(canvas.Dc(), &graphics), Gdiplus::Ok);
    GpTexture* brush = nullptr;
    // Half-transparent black over the whole canvas.
    GpBitmap* dot = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(1, 1, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &dot), Gdiplus::Ok);
    // Alpha 0x80 is 128 of 255, so black over white leaves 255 - 128 = 127. The one-pixel texture
    // repeats over the whole rectangle.
    GdipBitmapSetPixel(dot, 0, 0, 0x80000000);
    ASSERT_EQ(GdipCreateTextureIAI(dot, nullptr, 0, 0, 1, 1, &brush), Gdiplus::Ok);
    EXPECT_EQ(GdipFillRectangleI(graphics, brush, 0, 0, 20, 10), Gdiplus::Ok);
    EXPECT_EQ(GdipDeleteGraphics(graphics), Gdiplus::Ok);
    GdipDeleteBrush(brush);
    GdipDisposeImage(dot);
    EXPECT_NEAR(int(canvas.Rgb(2, 2) & 0xFF), 127, 2);  // blended with the white below
    EXPECT_EQ(canvas.Rgb(15, 2), 0xFFFFFFu);            // outside the clip
}

TEST_F(GdiPlusBinding, MirrorsABitmapAGraphicsHasDrawnOn) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromScan0(4, 2, 0, Gdiplus::PixelFormat32bppARGB, nullptr, &bitmap), Gdiplus::Ok);
    GpGraphics* graphics = nullptr;
    ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &graphics), Gdiplus::Ok);
    // A gradient from red to the same red serves as a solid brush.
    const GpRectF rect{0, 0, 1, 1};
    GpLineGradient* red = nullptr;
    ASSERT_EQ(GdipCreateLineBrushFromRectWithAngle(&rect, 0xFFFF0000, 0xFFFF0000, 0, FALSE, Gdiplus::WrapModeTile,
                                                   &red),
              Gdiplus::Ok);
    EXPECT_EQ(GdipFillRectangleI(graphics, red, 0, 0, 1, 1), Gdiplus::Ok);  // the top-left pixel
    GdipDeleteBrush(red);
    GdipDeleteGraphics(graphics);
    struct Case {
        RotateFlipType type;
        // The flips add up, as each starts from the result of the one before. On the 4 by 2 bitmap
        // the red pixel goes from (0, 0) to (3, 0), then to (3, 1), and the half turn brings it
        // back to (0, 0).
        int x, y;
    } const cases[] = {{Gdiplus::RotateNoneFlipX, 3, 0}, {Gdiplus::RotateNoneFlipY, 3, 1},
                       {Gdiplus::Rotate180FlipNone, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(GdipImageRotateFlip(bitmap, c.type), Gdiplus::Ok);
        ARGB colour = 0;
        GdipBitmapGetPixel(bitmap, c.x, c.y, &colour);
        EXPECT_EQ(colour, 0xFFFF0000u) << c.type;
    }
    GdipDisposeImage(bitmap);
}

TEST_F(GdiPlusBinding, FrameDelaysListEveryFrame) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    MemoryStream stream;
    stream.bytes = gif_testing::AnimatedGif(4, 4, {0xFF, 0xFF00, 0xFF0000}, {10, 10, 20, 7});
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::Ok);
    UINT size = 0;
    ASSERT_EQ(GdipGetPropertyItemSize(bitmap, Gdiplus::PropertyTagFrameDelay, &size), Gdiplus::Ok);
    // The size covers the item's header and its values together: four delays of four bytes follow
    // the structure.
    ASSERT_EQ(size, sizeof(PropertyItem) + 4 * sizeof(uint32_t));
    // Built from 64-bit words so that the structure is properly aligned, with the byte count
    // rounded up to whole words.
    std::vector<uint64_t> block((size + 7) / 8);
    auto* item = reinterpret_cast<PropertyItem*>(block.data());
    // A buffer one byte too small must be refused.
    EXPECT_NE(GdipGetPropertyItem(bitmap, Gdiplus::PropertyTagFrameDelay, size - 1, item), Gdiplus::Ok);
    ASSERT_EQ(GdipGetPropertyItem(bitmap, Gdiplus::PropertyTagFrameDelay, size, item), Gdiplus::Ok);
    EXPECT_EQ(item->type, Gdiplus::PropertyTagTypeLong);
    ASSERT_EQ(item->length, 16u);
    uint32_t delays[4];
    std::memcpy(delays, item->value, sizeof delays);
    EXPECT_EQ(std::vector<uint32_t>(delays, delays + 4), (std::vector<uint32_t>{10, 10, 20, 7}));
    GdipDisposeImage(bitmap);
}

}  // namespace

namespace {

TEST_F(GdiPlusBinding, RefusesAPictureLongerThanASurface) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    MemoryStream stream;
    stream.bytes = gif_testing::AnimatedGif(4, 4, {0xFF}, {10});
    const uint16_t height = 40000;  // the screen, not the frame
    // The screen height is at byte 8 of a GIF, after the six-byte signature and the two-byte
    // width. The frame itself stays 4 by 4, so this refusal must come from the screen size.
    std::memcpy(stream.bytes.data() + 8, &height, sizeof height);
    GpBitmap* bitmap = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::OutOfMemory);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(GdiPlusBinding, RefusesABmpWhoseHeaderOverstatesIt) {
    if (!SystemLibraryPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } const cases[] = {
        {"colours the library would make a table of", 46, 0x00342EEC},
        {"rows the file does not hold", 22, 0xFF000008},  // top-down, 16 million rows
        {"wider than a surface", 18, 40000},
    };
    for (const Case& c : cases) {
        MemoryStream stream;
        // Each case starts again from the valid file, so exactly one field is wrong at a time.
        stream.bytes = TwoPixelBmp();
        std::memcpy(stream.bytes.data() + c.at, &c.value, sizeof c.value);
        GpBitmap* bitmap = nullptr;
        EXPECT_EQ(GdipCreateBitmapFromStream(reinterpret_cast<IStream*>(&stream), &bitmap), Gdiplus::OutOfMemory)
            << c.name;
        EXPECT_EQ(bitmap, nullptr) << c.name;
    }
}

}  // namespace

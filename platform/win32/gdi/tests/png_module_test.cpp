// The PNG drawing module draws through this process's GDI into its DCs.
#include "gdi_fixture.h"

#include "win32/module.h"

namespace {

// Loads a drawing module at run time, finds its one entry by name and has it draw a two-pixel
// picture held in memory into DIB canvases, whose pixels are then sampled. The fixture loads the
// library before each test and frees it afterwards, and a test body runs only if both the module
// and its entry were found.
const unsigned char kOpaque[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 1,
                                 8, 6, 0, 0, 0, 244, 34, 127, 138, 0, 0, 0, 14, 73, 68, 65, 84, 120, 156, 99, 248, 207,
                                 192, 0, 66, 255, 1, 15, 249, 3, 253, 133, 17, 153, 118, 0, 0, 0, 0, 73, 69, 78, 68, 174,
                                 66, 96, 130};  // 2 x 1: red, blue

using PngDraw = int (*)(HDC, int, int, int, int, double, const void*, DWORD, int, BOOL, BOOL);

// The module loaded by name and its drawing entry.
class PngModule : public testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("MBPNG12.DLL");
        ASSERT_NE(module, nullptr);
        // The detour through void (*)() is the generic function pointer type, which compilers
        // accept in such casts without a mismatch warning.
        draw = reinterpret_cast<PngDraw>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Png12Draw")));
        ASSERT_NE(draw, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after an assertion in SetUp has failed, when module can still be
        // null.
        if (module) {
            FreeLibrary(module);
        }
    }

    HMODULE module = nullptr;
    PngDraw draw = nullptr;
};

}  // namespace

// With two pixels side by side, a flip and a half turn both show up as red and blue swapped.
TEST_F(PngModule, DrawsScaledTurnedAndFlippedPictures) {
    struct Case {
        double angle;
        BOOL flip;
        uint32_t left, right;
    } cases[] = {{0, FALSE, 0xFF0000, 0x0000FF}, {0, TRUE, 0x0000FF, 0xFF0000}, {180, FALSE, 0x0000FF, 0xFF0000}};
    for (const Case& c : cases) {
        DibCanvas canvas(40, 20);
        canvas.Fill(0xFFFFFF);
        ASSERT_EQ(draw(canvas.dc, 10, 5, 30, 15, c.angle, kOpaque, sizeof kOpaque, 0, c.flip, FALSE), 0);
        // The samples at 12 and 28 keep away from the seam between the colours, where scaling may
        // blend them; x = 5 lies left of the picture and must stay white.
        EXPECT_EQ(canvas.Rgb(12, 10), c.left) << c.angle << c.flip;
        EXPECT_EQ(canvas.Rgb(28, 10), c.right) << c.angle << c.flip;
        EXPECT_EQ(canvas.Rgb(5, 10), 0xFFFFFFu);
    }
    DibCanvas canvas(4, 4);
    EXPECT_NE(draw(canvas.dc, 0, 0, 4, 4, 0, kOpaque, 20, 0, FALSE, FALSE), 0);  // cut short
}

// Colour modes as pictures store them: 1 automatic leaves the colours, 2 makes them grey.
TEST_F(PngModule, ColourModeOneKeepsColoursAndTwoMakesGrey) {
    // The grey expected for pure red is 0x4C = 76, which is 0.299 x 255 rounded, the usual luma
    // weight of red.
    struct Case {
        int mode;
        uint32_t left;
    } cases[] = {{0, 0xFF0000}, {1, 0xFF0000}, {2, 0x4C4C4C}};
    for (const Case& c : cases) {
        DibCanvas canvas(40, 20);
        canvas.Fill(0xFFFFFF);
        ASSERT_EQ(draw(canvas.dc, 10, 5, 30, 15, 0, kOpaque, sizeof kOpaque, c.mode, FALSE, FALSE), 0);
        EXPECT_EQ(canvas.Rgb(12, 10), c.left) << c.mode;
    }
}

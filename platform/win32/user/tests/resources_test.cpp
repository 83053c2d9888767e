/*
 * Checks that strings, bitmaps, cursors and raw data come out of a module as they were stored, and
 * that missing or damaged ones are refused. Most tests read from a test library that the fixture
 * loads and frees around each of them. The last two build a resource directory in memory instead:
 * one registers it for the running program and reads it through the same loading call, the other
 * spoils it byte by byte.
 */
#include "cursor_object.h"
#include "module_resources.h"

#include <gtest/gtest.h>

namespace {

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("pd_user_test_res.dll");
        // A fatal assertion in SetUp keeps the test body from running with a null module, which
        // would mean the program itself.
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

TEST_F(Resources, StringsLoadCutToTheBuffer) {
    char text[32];
    EXPECT_EQ(LoadStringA(module_, 1, text, sizeof text), 5);
    EXPECT_STREQ(text, "First");
    EXPECT_EQ(LoadStringA(module_, 2, text, sizeof text), 16);
    EXPECT_STREQ(text, "Quote \" and\nline");
    // The count excludes the closing zero, which must fit as well: a buffer of 3 leaves room for 2
    // characters. An unknown id gives 0 and an empty string.
    EXPECT_EQ(LoadStringA(module_, 1, text, 3), 2);
    EXPECT_STREQ(text, "Fi");
    EXPECT_EQ(LoadStringA(module_, 999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    WCHAR wide[8];
    // The wide version takes the buffer size in characters, not in bytes.
    EXPECT_EQ(LoadStringW(module_, 1, wide, 8), 5);
    EXPECT_EQ(std::u16string(wide), u"First");
}

TEST_F(Resources, BitmapsKeepTheirPixels) {
    HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(10));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 3);
    HDC dc = CreateCompatibleDC(nullptr);
    // Pixels can be read once the bitmap is selected into a memory DC. The old bitmap goes back
    // before the clean-up, since a selected bitmap can't be deleted.
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(11)), nullptr);
    EXPECT_EQ(LoadBitmapA(module_, "NAMED"), nullptr);
}

TEST_F(Resources, CursorsCarryTheirHotSpot) {
    HCURSOR cursor = LoadCursorA(module_, MAKEINTRESOURCEA(20));
    ASSERT_NE(cursor, nullptr);
    const pd::user::CursorObject* object = pd::user::cursorObject(cursor);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->hotSpot.x, 3);
    EXPECT_EQ(object->hotSpot.y, 4);
    EXPECT_EQ(object->width, 8);
    EXPECT_EQ(object->pixels[0], 0xFF000000u);
    EXPECT_EQ(object->pixels[2], 0u);  // transparent
    // The fields behind object are read before this call, which ends the cursor; a second attempt
    // on the same handle fails. The system arrow is shared, so loading it again gives the same
    // handle.
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(cursor));
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    SetCursor(arrow);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(Resources, RawResourceDataIsFoundByTypeAndId) {
    HRSRC info = FindResourceA(module_, MAKEINTRESOURCEA(1), RT_STRING);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(SizeofResource(module_, info), 5u);
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module_, info)));
    // The data is the 5 bytes of text without a closing zero, so the length has to be given.
    EXPECT_EQ(std::string(data, 5), "First");
    // The id 1 exists as a string, but the type is part of the search, so no bitmap is found under
    // it.
    EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(1), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(BuiltInResources, ProgramsRegisterTheirOwn) {
    pd::resources::DirectoryWriter writer;
    writer.addString(77, "Built in");
    // Static storage keeps the bytes and the anchor alive until the program ends, as registered
    // resources may be read after this test.
    static const std::vector<uint8_t> bytes = writer.bytes();
    static const int anchor = 0;  // something in the test program's own image
    pd::user::registerBuiltInResources(&anchor, bytes.data(), bytes.size());
    char text[16];
    EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 77, text, sizeof text), 8);
    EXPECT_STREQ(text, "Built in");
    EXPECT_EQ(LoadStringA(nullptr, 77, text, sizeof text), 8);
}

TEST(ResourceDirectory, MalformedBytesAreRefused) {
    pd::resources::DirectoryWriter writer;
    writer.addString(1, "abc");
    std::vector<uint8_t> good = writer.bytes();
    // The untouched bytes must open first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(pd::resources::DirectoryReader::open(good));
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"magic", 0, 0x00},
        {"version", 4, 0x09},
        {"count beyond the entries", 6, 0x40},
        {"offset beyond the end", 12, 0xF0},
        {"size beyond the end", 16, 0xFF},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy and changes a single byte, so a refusal is due to
        // that field alone.
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(pd::resources::DirectoryReader::open(bad)) << c.what;
    }
    // A directory cut to its first 5 bytes is refused too.
    EXPECT_FALSE(pd::resources::DirectoryReader::open(std::span<const uint8_t>(good.data(), 5)));
    int w = 0;
    int h = 0;
    std::vector<uint32_t> pixels;
    const auto dib = pd::resources::packedDib(2, 2, {1, 2, 3, 4});
    EXPECT_TRUE(pd::user::readPackedDib(dib, w, h, pixels));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{1, 2, 3, 4}));
    // One missing byte at the end is enough for the image to be refused, although the full one
    // gave back its four pixels in order.
    EXPECT_FALSE(pd::user::readPackedDib(std::span<const uint8_t>(dib.data(), dib.size() - 1), w, h, pixels));
}

}  // namespace

/*
 * Puts memory blocks, a registered format and metafiles on the clipboard and checks that it keeps
 * them and owns them. The tests hand handles over through SetClipboardData, read them back, then
 * ask a handle for its size to learn whether it is still alive: 0 means it went with the
 * clipboard's content. The clipboard outlives a single test, so each one empties it before filling
 * it and closes it when done.
 */
#include "headless_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Clipboard, CarriesTextBetweenOpenings) {
    HWND owner = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6);
    // Six bytes take the terminator along, which the string comparison further down relies on.
    std::memcpy(GlobalLock(block), "hello", 6);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    const UINT custom = RegisterClipboardFormatA("Orvane Page");
    // Format names are compared without regard to case, so both spellings give one format number.
    EXPECT_EQ(RegisterClipboardFormatA("orvane page"), custom);
    SetClipboardData(custom, GlobalAlloc(GHND, 4));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // Just the formats that were set are reported; text set as CF_TEXT is not offered as Unicode
    // too.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(CountClipboardFormats(), 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(text)), "hello");
    GlobalUnlock(text);
    EXPECT_EQ(GlobalSize(text), 6u);
    // Passing 0 starts the enumeration and passing a format gives the one after it, in the order
    // they were set.
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), custom);
    EmptyClipboard();  // frees the blocks
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CloseClipboard();
    EXPECT_FALSE(CloseClipboard());
    // A size near the top of the range must fail, not wrap round to a small block.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, ~SIZE_T{0}), nullptr);
    DestroyWindow(owner);
}

TEST(Clipboard, OwnsUnicodeTextAndMetafilesUntilEmptied) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL wide = GlobalAlloc(GHND, 3 * sizeof(WCHAR));
    std::memcpy(GlobalLock(wide), u"ab", 3 * sizeof(WCHAR));
    GlobalUnlock(wide);
    SetClipboardData(CF_UNICODETEXT, wide);
    // The description is two strings ended by an empty one; the literal's own terminator supplies
    // that last null.
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, "Clip\0Test\0");
    ASSERT_NE(recorder, nullptr);
    Rectangle(recorder, 0, 0, 10, 10);
    HENHMETAFILE picture = CloseEnhMetaFile(recorder);
    ASSERT_NE(picture, nullptr);
    SetClipboardData(CF_ENHMETAFILE, picture);
    EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), picture);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)))), u"ab");
    GlobalUnlock(wide);
    EmptyClipboard();
    EXPECT_EQ(GlobalSize(wide), 0u);  // freed with the clipboard's content
    EXPECT_EQ(GetEnhMetaFileBits(picture, 0, nullptr), 0u);
    CloseClipboard();
}

// A metafile picture's block and the Windows metafile it carries both belong to the clipboard:
// replacing the picture or emptying the clipboard deletes them.
TEST(Clipboard, OwnsAMetafilePicturesMetafile) {
    // A header-only Windows metafile: the standard header and the end record.
    const BYTE bits[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    // Returns the block and hands the metafile's handle out through `made`, so that the test can
    // check both after the clipboard has taken them over.
    auto picture = [&](HMETAFILE* made) {
        *made = SetMetaFileBitsEx(sizeof bits, bits);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        *static_cast<METAFILEPICT*>(GlobalLock(block)) = METAFILEPICT{MM_ANISOTROPIC, 100, 50, *made};
        GlobalUnlock(block);
        return block;
    };
    HMETAFILE first = nullptr, second = nullptr;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL firstBlock = picture(&first);
    ASSERT_NE(first, nullptr);
    SetClipboardData(CF_METAFILEPICT, firstBlock);
    HGLOBAL secondBlock = picture(&second);
    SetClipboardData(CF_METAFILEPICT, secondBlock);
    // With no buffer the call returns the metafile's size, so 0 shows that the handle is no longer
    // valid.
    EXPECT_EQ(GetMetaFileBitsEx(first, 0, nullptr), 0u);  // replaced: gone with its block
    EXPECT_EQ(GlobalSize(firstBlock), 0u);
    HANDLE held = GetClipboardData(CF_METAFILEPICT);
    ASSERT_EQ(held, secondBlock);
    EXPECT_EQ(static_cast<const METAFILEPICT*>(GlobalLock(held))->hMF, second);
    GlobalUnlock(held);
    EXPECT_EQ(GetMetaFileBitsEx(second, 0, nullptr), sizeof bits);
    EmptyClipboard();
    EXPECT_EQ(GetMetaFileBitsEx(second, 0, nullptr), 0u);
    EXPECT_EQ(GlobalSize(secondBlock), 0u);
    CloseClipboard();
}

}  // namespace

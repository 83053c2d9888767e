/*
 * Checks that the Win32 types keep their widths, that RGB packs red lowest, and that each thread
 * has its own last error.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

TEST(Win32Types, KeepWindowsWidths) {
    EXPECT_EQ(sizeof(DWORD), 4u);
    EXPECT_EQ(sizeof(LONG), 4u);
    EXPECT_EQ(sizeof(WCHAR), 2u);
    EXPECT_EQ(sizeof(WPARAM), sizeof(void*));
    EXPECT_EQ(sizeof(LPARAM), sizeof(void*));
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(Win32Error, LastErrorIsPerThread) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    // A new thread starts at ERROR_SUCCESS, and its own error must not reach the caller.
    std::thread([] {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

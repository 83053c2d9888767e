// Text handed back into a caller's buffer at the buffer's edge: one byte short of the text and
// its terminator, exactly enough, one byte more. Nothing lands past the size the caller gave,
// and each call answers as the Windows function does at that size.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr char kCbGuard = '\x5A';

// A buffer of `size` bytes the call may write, followed by guard bytes it must leave alone.
struct CbGuarded {
    explicit CbGuarded(size_t size) : bytes(size + 8, kCbGuard), size(size) {}
    char* data() { return bytes.data(); }
    bool GuardKept() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kCbGuard) return false;
        return true;
    }
    std::string Text() const { return std::string(bytes.data(), strnlen(bytes.data(), size)); }
    std::vector<char> bytes;
    size_t size;
};

// Functions that answer the size needed, terminator included, when the text does not fit, and
// leave the buffer as it was; the length without the terminator when it does.
TEST(CallerBuffers, ASizeAnsweringCallCopiesOnlyWhenTheTerminatorFits) {
    const fs::path folder = fs::path(::testing::TempDir()) / "caller_buffers";
    fs::create_directories(folder);
    const std::string current = fs::current_path().string();
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string temp = folder.string() + "/";
    const std::string full = current + "/named.txt";
    struct Case {
        const char* what;
        std::string text;
        std::function<DWORD(char*, DWORD)> call;
    };
    const Case cases[] = {
        {"GetCurrentDirectoryA", current, [](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); }},
        {"GetTempPathA", temp, [](char* b, DWORD n) { return GetTempPathA(n, b); }},
        {"GetFullPathNameA", full, [](char* b, DWORD n) { return GetFullPathNameA("named.txt", n, b, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD length = static_cast<DWORD>(c.text.size());
        for (DWORD size : {length, length + 1, length + 2}) {
            SCOPED_TRACE(size);
            CbGuarded buffer(size);
            const DWORD answer = c.call(buffer.data(), size);
            EXPECT_TRUE(buffer.GuardKept());
            if (size <= length) {
                EXPECT_EQ(answer, length + 1);
                EXPECT_EQ(buffer.bytes[0], kCbGuard) << "nothing written when the text does not fit";
            } else {
                EXPECT_EQ(answer, length);
                EXPECT_EQ(buffer.Text(), c.text);
                EXPECT_EQ(buffer.bytes[length], '\0');
            }
        }
    }
    unsetenv("TMPDIR");
}

// A module's name that does not fit is cut to the buffer, still terminated, and the answer is
// the buffer's size with ERROR_INSUFFICIENT_BUFFER.
TEST(CallerBuffers, AModulesNameIsCutToTheBufferAndTerminated) {
    char path[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    const std::string name = path;
    const DWORD length = static_cast<DWORD>(name.size());
    for (DWORD size : {length - 1, length, length + 1}) {
        SCOPED_TRACE(size);
        CbGuarded buffer(size);
        SetLastError(0);
        const DWORD answer = GetModuleFileNameA(nullptr, buffer.data(), size);
        EXPECT_TRUE(buffer.GuardKept());
        if (size <= length) {
            EXPECT_EQ(answer, size);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_EQ(buffer.Text(), name.substr(0, size - 1));
            EXPECT_EQ(buffer.bytes[size - 1], '\0');
        } else {
            EXPECT_EQ(answer, length);
            EXPECT_EQ(buffer.Text(), name);
        }
    }
}

// The user's name: a count in and out that holds the terminator; too small answers the size
// needed and writes nothing.
TEST(CallerBuffers, TheUsersNameFitsOnlyWithItsTerminator) {
    char whole[512] = {};
    DWORD wholeSize = sizeof whole;
    ASSERT_TRUE(GetUserNameA(whole, &wholeSize));
    const std::string name = whole;
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    ASSERT_EQ(wholeSize, needed);
    for (DWORD size : {needed - 1, needed, needed + 1}) {
        SCOPED_TRACE(size);
        CbGuarded buffer(size);
        DWORD count = size;
        const BOOL ok = GetUserNameA(buffer.data(), &count);
        EXPECT_TRUE(buffer.GuardKept());
        EXPECT_EQ(count, needed);
        EXPECT_EQ(ok, size >= needed ? TRUE : FALSE);
        if (ok) {
            EXPECT_EQ(buffer.Text(), name);
        } else {
            EXPECT_EQ(buffer.bytes[0], kCbGuard);
        }
    }
}

// Registry names count characters with the terminator on the way in and without it on the
// way out; data counts bytes. A buffer one short gives ERROR_MORE_DATA and the size needed.
TEST(CallerBuffers, RegistryNamesAndDataFitExactly) {
    const fs::path folder = fs::path(::testing::TempDir()) / "caller_buffers_registry";
    setenv("PD_REGISTRY_DIR", folder.c_str(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\Buffers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key, "Subkey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    const std::string valueName = "ValueName";
    const char data[] = "C:\\data";  // eight bytes with the terminator
    ASSERT_EQ(RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
              ERROR_SUCCESS);

    for (DWORD size : {6u, 7u, 8u}) {  // "Subkey" is six characters
        SCOPED_TRACE(size);
        CbGuarded name(size);
        DWORD count = size;
        const LONG result = RegEnumKeyExA(key, 0, name.data(), &count, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(name.GuardKept());
        if (size < 7) {
            EXPECT_EQ(result, ERROR_MORE_DATA);
        } else {
            EXPECT_EQ(result, ERROR_SUCCESS);
            EXPECT_EQ(count, 6u);
            EXPECT_EQ(name.Text(), "Subkey");
        }
    }
    const DWORD nameLength = static_cast<DWORD>(valueName.size());
    for (DWORD size : {nameLength, nameLength + 1, nameLength + 2}) {
        SCOPED_TRACE(size);
        CbGuarded name(size);
        DWORD count = size;
        const LONG result = RegEnumValueA(key, 0, name.data(), &count, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(name.GuardKept());
        if (size <= nameLength) {
            EXPECT_EQ(result, ERROR_MORE_DATA);
        } else {
            EXPECT_EQ(result, ERROR_SUCCESS);
            EXPECT_EQ(count, nameLength);
            EXPECT_EQ(name.Text(), valueName);
        }
    }
    for (DWORD size : {7u, 8u, 9u}) {
        SCOPED_TRACE(size);
        CbGuarded bytes(size);
        DWORD count = size;
        DWORD type = 0;
        const LONG result =
            RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &count);
        EXPECT_TRUE(bytes.GuardKept());
        EXPECT_EQ(count, 8u);
        if (size < 8) {
            EXPECT_EQ(result, ERROR_MORE_DATA);
        } else {
            EXPECT_EQ(result, ERROR_SUCCESS);
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(bytes.Text(), data);
        }
    }
    RegDeleteKeyA(key, "Subkey");
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orvane\\Buffers");
    unsetenv("PD_REGISTRY_DIR");
    fs::remove_all(folder);
}

// Bytes of a code page: a buffer one short of them is refused whole with
// ERROR_INSUFFICIENT_BUFFER; exactly enough takes them all.
TEST(CallerBuffers, CodePageBytesFitExactlyOrNotAtAll) {
    const std::u16string text = u"caf\u00E9 \u20AC";  // six bytes in 1252, nine in UTF-8
    const struct {
        UINT codePage;
        std::string bytes;
    } cases[] = {{1252, "caf\xE9 \x80"}, {CP_UTF8, "caf\xC3\xA9 \xE2\x82\xAC"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const int length = static_cast<int>(c.bytes.size());
        for (int size : {length - 1, length, length + 1}) {
            SCOPED_TRACE(size);
            CbGuarded buffer(static_cast<size_t>(size));
            SetLastError(0);
            const int answer = WideCharToMultiByte(c.codePage, 0, reinterpret_cast<LPCWSTR>(text.data()),
                                                   static_cast<int>(text.size()), buffer.data(), size, nullptr, nullptr);
            EXPECT_TRUE(buffer.GuardKept());
            if (size < length) {
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            } else {
                EXPECT_EQ(answer, length);
                EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(length)), c.bytes);
            }
        }
    }
}

}  // namespace

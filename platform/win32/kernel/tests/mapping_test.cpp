/*
 * Tests memory-backed file mappings within one process and between two. The fixture creates a
 * mapping with one view and releases both after the test, while tests open further handles or
 * views on the same object to see what is shared. For the cases between processes, the functions
 * in the role table run in a second process, started by role name with the mapping's name as
 * argument, and report back through an exit status. Text placed at two fixed spots in the mapping
 * shows that bytes travel in both directions.
 */
#include "second_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kSize = 4096;
constexpr char kGreeting[] = "written by the first process";
constexpr char kReply[] = "written by the second process";
// Keeps the two texts apart: the greeting takes bytes 0 to 28 with its terminator, the reply bytes
// 1024 to 1053, both well inside the 4096-byte mapping.
constexpr size_t kReplyOffset = 1024;

constexpr int kOk = 0;
constexpr int kFailed = 1;

// Opens the first process's mapping both ways, checks its text and writes a reply.
int ReplyThroughMapping(const char* name) {
    HANDLE created = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name);
    // Creating under a taken name still succeeds, and only the last error tells that the mapping
    // was there before. It must be read here, before the next call can replace it.
    const bool existed = created && GetLastError() == ERROR_ALREADY_EXISTS;
    HANDLE opened = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    // A length of 0 maps everything from the offset to the end of the mapping.
    char* view = opened ? static_cast<char*>(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    const bool ok = existed && view && std::strcmp(view, kGreeting) == 0;
    if (ok) {
        std::strcpy(view + kReplyOffset, kReply);
    }
    if (view) {
        UnmapViewOfFile(view);
    }
    if (opened) {
        CloseHandle(opened);
    }
    if (created) {
        CloseHandle(created);
    }
    return ok ? kOk : kFailed;
}

// Makes a mapping, fills it, and dies with it open.
int DieHoldingMapping(const char* name) {
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name);
    char* view = mapping ? static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
    if (!view) {
        return kFailed;
    }
    std::strcpy(view, kGreeting);
    // SIGKILL can't be caught, so no destructor or exit handler runs and the view and handle are
    // still open at death. The return below is reached only if the signal could not be raised.
    std::raise(SIGKILL);
    return kFailed;
}

const second_process::Role kMappingRoles[] = {
    {"reply through mapping", ReplyThroughMapping},
    {"die holding mapping", DieHoldingMapping},
};
// The initialiser makes this call during static initialisation. The role table has to stay above
// it, since objects in one file are initialised in order of definition.
[[maybe_unused]] const bool g_mappingInSecondProcess = second_process::RunIfAsked(kMappingRoles);

// A mapping and one view of it, let go at the end of the test.
class Mapping : public testing::Test {
protected:
    void Create(const char* name, DWORD protection = PAGE_READWRITE) {
        m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protection, 0, kSize, name);
        // Saved before MapViewOfFile can change it, so tests can tell a new mapping
        // (ERROR_SUCCESS) from an existing one.
        m_error = GetLastError();
        ASSERT_NE(m_mapping, nullptr);
        // Write access is requested only for PAGE_READWRITE, because a read-only mapping refuses
        // writable views and the fixture would then fail to set up.
        m_view = static_cast<char*>(MapViewOfFile(m_mapping, FILE_MAP_READ | (protection == PAGE_READWRITE ? FILE_MAP_WRITE : 0), 0, 0, 0));
        ASSERT_NE(m_view, nullptr);
    }
    // Runs after a failed assertion too, so either member may still be null. A test that releases
    // one early must null it, as the std::exchange calls do, or it would be released twice here.
    void TearDown() override {
        if (m_view) {
            EXPECT_TRUE(UnmapViewOfFile(m_view));
        }
        if (m_mapping) {
            EXPECT_TRUE(CloseHandle(m_mapping));
        }
    }

    HANDLE m_mapping = nullptr;
    char* m_view = nullptr;
    DWORD m_error = 0;
};

TEST_F(Mapping, ViewsOfOneMappingShareTheirBytes) {
    Create(nullptr);
    // A new mapping starts zero-filled; the first and last bytes are sampled.
    EXPECT_EQ(m_view[0], 0);
    EXPECT_EQ(m_view[kSize - 1], 0);
    char* other = static_cast<char*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 16));
    ASSERT_NE(other, nullptr);
    std::strcpy(other, "shared");
    EXPECT_STREQ(m_view, "shared");
    EXPECT_TRUE(UnmapViewOfFile(other));
}

TEST_F(Mapping, NamedOnesAreOneObjectInTheProcessAndGoWithTheLastUser) {
    const std::string name = second_process::UniqueName("mapping");
    Create(name.c_str());
    EXPECT_EQ(m_error, static_cast<DWORD>(ERROR_SUCCESS));
    std::strcpy(m_view, kGreeting);

    // Asks for 8192 bytes under a name already held by a 4096-byte mapping. The call returns a
    // handle to that one, so a view of 4097 bytes is refused below.
    HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize * 2, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The existing mapping keeps its size.
    EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 0, 0, kSize + 1), nullptr);
    EXPECT_TRUE(CloseHandle(again));

    // A view keeps its mapping after the handle is closed.
    EXPECT_TRUE(CloseHandle(std::exchange(m_mapping, nullptr)));
    // The fixture's handle is closed by now, so m_view alone keeps the name alive for this open to
    // find.
    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    ASSERT_NE(opened, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, kGreeting);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(opened));

    // This was the last use of the mapping, so the name disappears with it and the next open finds
    // nothing.
    EXPECT_TRUE(UnmapViewOfFile(std::exchange(m_view, nullptr)));
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Mapping, NamedOnesAreSeenFromASecondProcess) {
    const std::string name = second_process::UniqueName("mapping");
    Create(name.c_str());
    std::strcpy(m_view, kGreeting);
    ASSERT_EQ(second_process::Run("reply through mapping", name), kOk);
    EXPECT_STREQ(m_view + kReplyOffset, kReply);
}

TEST_F(Mapping, ANamespaceSettingKeepsAProcesssNamedOnesApart) {
    const std::string name = second_process::UniqueName("mapping");
    setenv("PD_OBJECT_NAMESPACE", "first", 1);
    Create(name.c_str());
    std::strcpy(m_view, kGreeting);
    // Under another namespace the second process finds no existing mapping and creates its own, so
    // the role reports failure. Switching back to "first" reaches this test's mapping, and
    // unsetting the variable loses it again.
    setenv("PD_OBJECT_NAMESPACE", "second", 1);
    EXPECT_EQ(second_process::Run("reply through mapping", name), kFailed);
    setenv("PD_OBJECT_NAMESPACE", "first", 1);
    EXPECT_EQ(second_process::Run("reply through mapping", name), kOk);
    unsetenv("PD_OBJECT_NAMESPACE");
    EXPECT_EQ(second_process::Run("reply through mapping", name), kFailed);
    // The reply comes from the one successful run; changing the variable doesn't affect a view
    // that is already mapped.
    EXPECT_STREQ(m_view + kReplyOffset, kReply);
}

TEST_F(Mapping, OneLeftByAProcessThatDiedIsMadeAfresh) {
    const std::string name = second_process::UniqueName("mapping");
    // Run gives -1 here because the child was killed by a signal and never returned a status.
    ASSERT_EQ(second_process::Run("die holding mapping", name), -1);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
    Create(name.c_str());
    EXPECT_EQ(m_error, static_cast<DWORD>(ERROR_SUCCESS));
    // A zero byte, not the greeting's first letter, shows that the dead process's contents were
    // not taken over.
    EXPECT_EQ(m_view[0], 0);
}

TEST_F(Mapping, ReadOnlyOnesRefuseWritableViews) {
    Create(nullptr, PAGE_READONLY);
    EXPECT_EQ(MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Mapping, ViewsMustLieInsideTheMapping) {
    Create(nullptr);
    // Offset 4096 is also the end of the mapping, yet the expected error is the alignment one, so
    // alignment is judged before range. 65536 is aligned and fails only for lying past the end.
    const struct {
        const char* what;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    } cases[] = {
        {"offset off the granularity", FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"offset past the end", FILE_MAP_READ, 65536, 0, ERROR_INVALID_PARAMETER},
        {"too many bytes", FILE_MAP_READ, 0, kSize + 1, ERROR_INVALID_PARAMETER},
        {"no access", 0, 0, 0, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MapViewOfFile(m_mapping, c.access, 0, c.offset, c.bytes), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Only the address a view starts at is accepted; the refused call leaves the view mapped for
    // TearDown.
    EXPECT_FALSE(UnmapViewOfFile(m_view + 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(Mappings, RefuseWhatIsNotOffered) {
    // Each row has a single unacceptable argument, so its error can be traced to that argument.
    // INVALID_HANDLE_VALUE as the file asks for a mapping backed by memory, the only sort accepted
    // here.
    const struct {
        const char* what;
        HANDLE file;
        DWORD protection;
        DWORD size;
        DWORD error;
    } cases[] = {
        {"a file", reinterpret_cast<HANDLE>(intptr_t{0x100}), PAGE_READWRITE, kSize, ERROR_NOT_SUPPORTED},
        {"size 0", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
        {"unknown protection", INVALID_HANDLE_VALUE, 0x40, kSize, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protection, 0, c.size, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, second_process::UniqueName("missing").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

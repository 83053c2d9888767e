/*
 * Exercises the registry calls against hive files kept in a temporary folder, which each fixture
 * test names through an environment variable before its first registry call. Keys and values go in
 * through the API and come back through it, or are compared with the text of the hive file itself.
 * For work across processes the program starts itself again, filtered down to one test that reads
 * its action from another variable. That child inherits the folder, so both processes share the
 * same hives, and its exit code carries the outcome of its checks back to the parent.
 */
#include <windows.h>
#include <win32/resource_counts.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Declared outside the unnamed namespace, where the name would get internal linkage and no longer
// mean the C library's variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Set by the fixture and inherited by child processes, which is how a child finds its parent's
// hives.
constexpr char kFolderVariable[] = "PD_REGISTRY_DIR";
// Set for a copy of this program that a test starts to act as a second process.
constexpr char kChildVariable[] = "PD_REGISTRY_TEST_CHILD";
// Must match the suite and test name of the child's TEST below. Otherwise the filter would pick no
// such test and the action would never run.
constexpr char kChildTest[] = "RegistryChild.Act";
constexpr char kTestKey[] = "Software\\Orvane\\Test";
// Must stay at 256 or less: the concurrent test expects value i as the bytes {i, 0, 0, 0}, which
// holds only while i fits in one byte.
constexpr int kValuesPerWriter = 40;

// Copies the view's full length, zeros included. Callers give the length themselves to take in the
// terminator: "default" has 7 characters and is passed with 8.
std::vector<BYTE> Bytes(std::string_view text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

// The data is exactly what a query must give back, so for strings it includes the terminator.
struct TypedValue {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
};

// One value of every kind, with the bytes that a text file must escape.
const std::vector<TypedValue>& TypedValues() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The sizes matter as much as the bytes: "NoBytes" has none, "Empty" has just its
    // terminator, and "ShortDword" must come back as two bytes, not padded to four. "Count" is
    // 0x8000000A in little-endian order.
    static const std::vector<TypedValue> values = {
        {"Log File", REG_SZ, Bytes(std::string_view("C:\\logs\\pd.log", 15))},
        {"Quoted \"name\"\n", REG_SZ, Bytes(std::string_view("line 1\r\nsaid \"caf\xE9\"\t;[x]\0", 25))},
        {"", REG_SZ, Bytes(std::string_view("default", 8))},
        {"Empty", REG_SZ, Bytes(std::string_view("", 1))},
        {"Path", REG_EXPAND_SZ, Bytes(std::string_view("%TEMP%\\kvf", 11))},
        {"Count", REG_DWORD, {0x0A, 0x00, 0x00, 0x80}},
        {"Blob", REG_BINARY, {0x00, 0xFF, 0x0A, 0x22, 0x5C, 0x7F}},
        {"NoBytes", REG_BINARY, {}},
        {"Multi", 7, Bytes(std::string_view("a\0b\0\0", 5))},
        {"ShortDword", REG_DWORD, {0x01, 0x02}},
    };
    return values;
}

// Runs this test program again as a second process that performs one action.
int RunChild(const std::string& action) {
    // The strings are copied because the new process's environment is passed as pointers to
    // writable characters, and because one entry is added for the child alone. This process's own
    // environment stays as it is.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back(std::string(kChildVariable) + "=" + action);
    std::vector<char*> envp;
    // Pointers are taken only once the list of strings is complete. Adding another string could
    // move the earlier ones and leave these pointers dangling.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe");
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1, so anything but 0 is a failure. The -1 given
    // back then passes through WaitChild as a failure too.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// Gives the child's exit code, or -1 if it was never started, couldn't be waited for or was ended
// by a signal. The pid is tested before waitpid is called, because waitpid(-1) would wait for any
// child and could take the status of another one.
int WaitChild(int pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Blocks until the child is done. A result of 0 means that its test passed, since a failed check
// makes the test program exit with another code.
int RunChildToEnd(const std::string& action) {
    return WaitChild(RunChild(action));
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart, and remove_all clears what
        // an earlier run with the same id may have left. The folder isn't created here: unless a
        // test calls WriteHive, the registry's first write has to make it.
        folder_ = fs::temp_directory_path() / ("pd_registry_" + std::to_string(getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        setenv(kFolderVariable, folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv(kFolderVariable);
        fs::remove_all(folder_);
    }

    // Reads the file itself, past the registry calls. A hive that was never written gives an empty
    // string.
    std::string HiveText(const char* hive) const {
        std::ifstream file(folder_ / (std::string(hive) + ".reg"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Changes a hive behind the registry's back. The stream is a temporary that closes at the end
    // of the statement, so the whole text is in the file before the next registry call.
    void WriteHive(const char* hive, const std::string& text) const {
        fs::create_directories(folder_);
        std::ofstream(folder_ / (std::string(hive) + ".reg"), std::ios::binary) << text;
    }

    fs::path folder_;
};

// An open key that closes itself.
class Key {
public:
    Key() = default;
    ~Key() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Gives the calls a place to store a new handle. A handle already held would be overwritten
    // without being closed, so use this once for each object.
    HKEY* out() { return &key_; }
    // Lets the object stand wherever a call takes a key. Ownership stays here, so the handle must
    // not outlive the object.
    operator HKEY() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Passes the bytes and their count unchanged, so empty data and a REG_DWORD of two bytes reach the
// registry as they are.
LONG SetValue(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// The size counts the terminator: "abc" is passed as 4 bytes.
LONG SetString(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

// The value as stored, read with a size query first, as callers do.
::testing::AssertionResult HasValue(HKEY key, const char* name, DWORD type, const std::vector<BYTE>& data) {
    DWORD storedType = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &storedType, nullptr, &size);
    if (result != ERROR_SUCCESS) {
        return ::testing::AssertionFailure() << "size query of \"" << name << "\" gave " << result;
    }
    // The buffer has exactly the size just reported, so the comparison below checks length and
    // bytes together. For an empty value data() may be null, which turns the second call into
    // another size query that should succeed as well.
    std::vector<BYTE> stored(size);
    result = RegQueryValueExA(key, name, nullptr, nullptr, stored.data(), &size);
    if (result != ERROR_SUCCESS || storedType != type || stored != data) {
        return ::testing::AssertionFailure() << "value \"" << name << "\": result " << result << ", type "
                                             << storedType << ", " << stored.size() << " bytes";
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    DWORD length = sizeof name;
    // The length goes in as the buffer's size and comes out as the name's length without its
    // terminator, so it's reset before each call. The loop ends at any error, not just at the last
    // key: a handle without the right to enumerate would give an empty list.
    for (DWORD i = 0; RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, length = sizeof name) {
        names.emplace_back(name, length);
    }
    return names;
}

// The tag keeps the writers' names apart within one key: "first-0" to "first-39" beside "second-0"
// to "second-39".
std::string WriterValueName(const std::string& tag, int i) {
    return tag + "-" + std::to_string(i);
}

// The second process: what it does is named by kChildVariable.
TEST(RegistryChild, Act) {
    // In an ordinary run the variable is unset and the test skips itself. It doesn't use the
    // fixture on purpose of the shared folder: SetUp would point it at another one, and TearDown
    // belongs to the parent.
    const char* action = std::getenv(kChildVariable);
    if (action == nullptr) {
        GTEST_SKIP() << "runs only as a second process of the registry tests";
    }
    const std::string what = action;
    Key key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.out(), nullptr),
              ERROR_SUCCESS);
    if (what == "check-typed") {
        for (const TypedValue& value : TypedValues()) {
            EXPECT_TRUE(HasValue(key, value.name, value.type, value.data));
        }
    } else if (what == "write-second") {
        EXPECT_EQ(SetString(key, "Second", "from the second process"), ERROR_SUCCESS);
    } else if (what == "check-second") {
        EXPECT_TRUE(HasValue(key, "Second", REG_SZ, Bytes(std::string_view("from the second process", 24))));
        EXPECT_TRUE(HasValue(key, "Count", REG_DWORD, {0x0A, 0x00, 0x00, 0x80}));
    } else if (what.rfind("write-many:", 0) == 0) {
        // For "write-many:first" the colon is at index 10, so the tag is the text from index 11,
        // "first".
        const std::string tag = what.substr(what.find(':') + 1);
        for (int i = 0; i < kValuesPerWriter; ++i) {
            const DWORD number = static_cast<DWORD>(i);
            ASSERT_EQ(RegSetValueExA(key, WriterValueName(tag, i).c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&number), sizeof number),
                      ERROR_SUCCESS);
        }
    } else {
        // A mistyped action fails the child and so reaches the parent as an exit code other than
        // 0, instead of passing with nothing done.
        FAIL() << "unknown action " << what;
    }
}

// The steps build on each other: "check-second" looks for the "Count" written here as well as the
// child's "Second", so it shows that the child's write kept what was already in the hive.
TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnotherAndSurvivesRestarts) {
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, key.out()), ERROR_SUCCESS);
    for (const TypedValue& value : TypedValues()) {
        ASSERT_EQ(SetValue(key, value.name, value.type, value.data), ERROR_SUCCESS) << value.name;
    }
    // A fresh process reads every type back from the file.
    EXPECT_EQ(RunChildToEnd("check-typed"), 0);
    // A value that another process writes is seen by this one, which holds the hive loaded.
    EXPECT_EQ(RunChildToEnd("write-second"), 0);
    EXPECT_TRUE(HasValue(key, "Second", REG_SZ, Bytes(std::string_view("from the second process", 24))));
    // And both writers' values are there for a process started after both.
    EXPECT_EQ(RunChildToEnd("check-second"), 0);
}

TEST_F(Registry, ConcurrentWritersInTwoProcessesLoseNothing) {
    // Both children are started without waiting, so that their writes can overlap with each other
    // and with the loop below. All three write to the same key; a writer that saved a stale copy
    // of the hive would drop the others' values.
    const int first = RunChild("write-many:first");
    const int second = RunChild("write-many:second");
    // This process writes at the same time.
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, key.out()), ERROR_SUCCESS);
    for (int i = 0; i < kValuesPerWriter; ++i) {
        const DWORD number = static_cast<DWORD>(i);
        ASSERT_EQ(RegSetValueExA(key, WriterValueName("parent", i).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&number), sizeof number),
                  ERROR_SUCCESS);
    }
    // Both children must have ended before the values are read, or some might not be written yet.
    // The loop after this looks for 3 × 40 = 120 values.
    EXPECT_EQ(WaitChild(first), 0);
    EXPECT_EQ(WaitChild(second), 0);
    for (const char* tag : {"first", "second", "parent"}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            EXPECT_TRUE(HasValue(key, WriterValueName(tag, i).c_str(), REG_DWORD,
                                 {static_cast<BYTE>(i), 0, 0, 0}));
        }
    }
}

TEST_F(Registry, QueryReportsSizesIncludingTheTerminator) {
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, key.out()), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 4u);

    // The filler shows whether a failed query touches the buffer: it must still be all x after
    // ERROR_MORE_DATA.
    char buffer[8] = "xxxxxxx";
    // One byte too few for "abc" and its terminator. The failed call puts the needed 4 into size,
    // and the next query uses that as its buffer size without setting it again.
    size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "abc");

    // A string given without its terminator is kept with one, so a reader sizing its
    // buffer by the stored size always gets a terminated string.
    ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3), ERROR_SUCCESS);
    EXPECT_TRUE(HasValue(key, "Bare", REG_SZ, Bytes(std::string_view("xyz", 4))));
}

TEST_F(Registry, MissingKeysAndValuesAreNotFound) {
    // Starts as a valid key rather than null, so the check below proves that a failed open clears
    // it.
    HKEY key = HKEY_CURRENT_USER;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    Key test;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, test.out()), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(test, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(test, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(test, "Absent"), ERROR_FILE_NOT_FOUND);
    // The hives are apart: what the current user has, the machine has not.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kTestKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, KeyAndValueNamesIgnoreCaseAndKeepIt) {
    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, created.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(SetString(created, "Log File", "pd.log"), ERROR_SUCCESS);

    Key again;
    // Another case and a trailing backslash must lead to the key made above, which the disposition
    // confirms by reporting an existing key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\orvane\\pd\\", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ, nullptr, again.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_TRUE(HasValue(again, "LOG FILE", REG_SZ, Bytes(std::string_view("pd.log", 7))));

    Key software;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, software.out()), ERROR_SUCCESS);
    // One name in its first spelling: the second create neither added a twin nor changed the case.
    EXPECT_EQ(SubkeyNames(software), std::vector<std::string>{"Orvane"});
}

TEST_F(Registry, EnumeratesSubkeysByNameAndValuesInOrderSet) {
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, key.out()), ERROR_SUCCESS);
    // Created in an order other than the expected one, so the list can't come out right by keeping
    // the order of creation.
    for (const char* name : {"gamma", "Alpha", "beta"}) {
        Key child;
        ASSERT_EQ(RegCreateKeyA(key, name, child.out()), ERROR_SUCCESS);
    }
    EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    char name[32];
    DWORD length = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    for (const char* value : {"zeta", "eta", "theta"}) {
        ASSERT_EQ(SetString(key, value, value), ERROR_SUCCESS);
    }
    // Setting a value again must replace its data and leave it in second place, not move it to the
    // end.
    ASSERT_EQ(SetString(key, "eta", "again"), ERROR_SUCCESS);
    std::vector<std::string> values;
    length = sizeof name;
    DWORD type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    // Both length and size are overwritten by each call with what was found, so both are reset to
    // the full buffers before the next one.
    for (DWORD i = 0; RegEnumValueA(key, i, name, &length, nullptr, &type, data, &size) == ERROR_SUCCESS;
         ++i, length = sizeof name, size = sizeof data) {
        // The name is taken by its length, the data up to its terminator, which SetString stored
        // with it.
        values.push_back(std::string(name, length) + "=" + reinterpret_cast<const char*>(data));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zeta=zeta", "eta=again", "theta=theta"}));
    length = sizeof name;
    // "zeta" takes 5 bytes with its terminator. The call must refuse the 2 offered and report the
    // 5.
    size = 2;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(RegEnumValueA(key, 3, name, &length, nullptr, &type, data, &size), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, DeletesValuesAndLeafKeys) {
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, key.out()), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Gone", "soon"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "GONE"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Gone", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    Key leaf;
    // One call creates both levels, Branch and the Leaf below it.
    ASSERT_EQ(RegCreateKeyA(key, "Branch\\Leaf", leaf.out()), ERROR_SUCCESS);
    // As on Windows NT, a key with subkeys stays.
    EXPECT_EQ(RegDeleteKeyA(key, "Branch"), ERROR_ACCESS_DENIED);
    // The leaf is deleted while its handle is still open. The handle then answers with
    // ERROR_KEY_DELETED instead of bringing the key back by writing to it.
    EXPECT_EQ(RegDeleteKeyA(key, "Branch\\Leaf"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(leaf, "Late", "x"), ERROR_KEY_DELETED);
    // Works now that the leaf is gone, and under another case than the key was created with.
    EXPECT_EQ(RegDeleteKeyA(key, "branch"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "Branch", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, HandlesKeepTheirAccessAndValidity) {
    Key created;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, created.out()), ERROR_SUCCESS);
    Key readOnly;
    // Opened with the right to query values only, so setting a value, listing subkeys and creating
    // a subkey must each be denied, even though the same key is open elsewhere with more rights.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_QUERY_VALUE, readOnly.out()), ERROR_SUCCESS);
    EXPECT_EQ(SetString(readOnly, "x", "y"), ERROR_ACCESS_DENIED);
    char name[8];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(readOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    EXPECT_EQ(RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);

    // A number that no call here returned as a handle. It must be turned down with an error, not
    // followed as a pointer.
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
    EXPECT_EQ(SetString(bogus, "x", "y"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // A leading backslash and a doubled one each leave an empty part in the path, which is
    // refused. A single trailing backslash is accepted, as the test of names shows.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "\\Software", &child), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\\\Orvane", &child), ERROR_BAD_PATHNAME);
    // One character beyond the 255 that a key name may have, which is also why SubkeyNames gets by
    // with a buffer of 256.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), &child), ERROR_INVALID_PARAMETER);

    // An empty subkey gives back the same handle.
    HKEY same = nullptr;
    // No second handle comes into being, so same isn't closed here; created closes the one handle
    // when the test ends.
    EXPECT_EQ(RegOpenKeyA(created, "", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, static_cast<HKEY>(created));
}

TEST_F(Registry, OpenKeysAreCountedUntilClosed) {
    // The counts are compared with this starting value, so keys already open in the process don't
    // matter. The test holds plain handles instead of Key objects because it has to close them at
    // chosen points.
    const DWORD before = PdOpenRegistryKeyCount();
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kTestKey, &created), ERROR_SUCCESS);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(PdOpenRegistryKeyCount(), before + 2);
    // The predefined keys and the same handle given back are not new keys.
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyA(created, "", &same), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(PdOpenRegistryKeyCount(), before + 2);
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\Absent", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(PdOpenRegistryKeyCount(), before + 2);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    // A second close of the same handle must fail and must not lower the count again: it stays at
    // before + 1 for the key still open.
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
    EXPECT_EQ(PdOpenRegistryKeyCount(), before + 1);
    EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
    EXPECT_EQ(PdOpenRegistryKeyCount(), before);
}

TEST_F(Registry, HiveFileIsReadableText) {
    Key key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", key.out()), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "Log File", "C:\\logs\\pd.log"), ERROR_SUCCESS);
    const DWORD trace = 3;
    ASSERT_EQ(RegSetValueExA(key, "trace", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&trace), sizeof trace),
              ERROR_SUCCESS);
    // Read while the key is still open, so a value has to be in the file as soon as it is set, not
    // just after the close.
    const std::string text = HiveText("HKEY_CURRENT_USER");
    // Backslashes are doubled in the file, a DWORD is written as eight hex digits, and values keep
    // the order in which they were set. Searching for the piece leaves room for other text around
    // it.
    EXPECT_NE(text.find("[Software\\Orvane\\PD]\n\"Log File\"=\"C:\\\\logs\\\\pd.log\"\n\"trace\"=dword:00000003\n"),
              std::string::npos)
        << text;
}

TEST_F(Registry, MalformedLinesOfAHiveFileAreSkipped) {
    // Loaded once before the file is edited by hand, so the edit must be noticed.
    HKEY key = nullptr;
    // With no hive file yet, the key can't be found. The same open succeeds further down, once the
    // file has been written.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Good lines stand between bad ones, with both kinds of line ending, to show that a bad line
    // costs only itself. A bad key line, with an empty path part or no closing bracket, also costs
    // the values under it, up to the next good key line.
    WriteHive("HKEY_LOCAL_MACHINE",
              "; edited by hand\r\n"
              "\"Orphan\"=\"before any key\"\n"
              "[Software\\Orvane\\PD]\r\n"
              "\"Log File\"=\"pd.log\"\r\n"
              "\"Broken\"=\"no end\n"
              "\"BadEscape\"=\"\\q\"\n"
              "\"BadHex\"=hex:0g\n"
              "\"TooLong\"=dword:123456789\n"
              "\"Trailing\"=dword:1 x\n"
              "garbage line\n"
              "  \"Spaced\" = dword:2  \n"
              "[Software\\Bad\\\\Path]\n"
              "\"Lost\"=dword:1\n"
              "[Software\\Unclosed\n"
              "\"AlsoLost\"=dword:1\n"
              "[Software\\Orvane\\PD]\n"
              "\"Typed\"=hex(7):61,00,00\n");
    Key pd;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvane\\PD", 0, KEY_ALL_ACCESS, pd.out()),
              ERROR_SUCCESS);
    EXPECT_TRUE(HasValue(pd, "Log File", REG_SZ, Bytes(std::string_view("pd.log", 7))));
    EXPECT_TRUE(HasValue(pd, "Spaced", REG_DWORD, {2, 0, 0, 0}));
    EXPECT_TRUE(HasValue(pd, "Typed", 7, {0x61, 0, 0}));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(HKEY_LOCAL_MACHINE, "Orphan", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // "Lost" and "AlsoLost" are looked up in the last good key before them, where they would land
    // if a bad key line were merely ignored.
    for (const char* name : {"Broken", "BadEscape", "BadHex", "TooLong", "Trailing", "Lost", "AlsoLost"}) {
        EXPECT_EQ(RegQueryValueExA(pd, name, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND) << name;
    }
    Key software;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, software.out()), ERROR_SUCCESS);
    // Neither "Bad" nor "Unclosed" may appear: a key line that is refused creates no part of its
    // path.
    EXPECT_EQ(SubkeyNames(software), std::vector<std::string>{"Orvane"});
    // Writing keeps what could be read.
    ASSERT_EQ(SetString(pd, "New", "value"), ERROR_SUCCESS);
    EXPECT_TRUE(HasValue(pd, "Log File", REG_SZ, Bytes(std::string_view("pd.log", 7))));
}

}  // namespace

// File associations read from a registry of the test's own: command lines parsed, verb
// commands built, expanded values kept within the caller's buffer, the help page found.
#include <gtest/gtest.h>
#include <windows.h>

#include <win32/common_dialogs.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_association.h"

namespace {

// Each test gets a fresh folder that serves both as the registry's store and as the root of the
// files it names, so keys and programs set by one test can't be seen by the next.
class FileAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/pd_assoc_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
        setenv("PD_ASSOC_HOME", m_folder.c_str(), 1);
        std::filesystem::create_directories(m_folder + "/App Dir");
        // A directory that bears a program's name: a lookup that tests for mere existence would
        // accept it.
        std::filesystem::create_directories(m_folder + "/folder.exe");
        Touch("/App Dir/app.exe");
        Touch("/script.cmd");
        // Empties the list of recorded launches, so that the counts checked later are the test's
        // own.
        pd::user::takeShellExecuteRecords();
    }
    void TearDown() override {
        unsetenv("PD_REGISTRY_DIR");
        unsetenv("PD_ASSOC_HOME");
        std::filesystem::remove_all(m_folder);
    }

    void Touch(const std::string& name) { std::ofstream(m_folder + name) << "x"; }

    // A null name writes the key's default value. A failed ASSERT leaves just this helper, and the
    // test goes on after the call.
    void Set(HKEY root, const std::string& subkey, const char* name, const std::string& text, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The stored size counts the ending null: "0123456789abcde" is kept as 16 bytes, which the
        // buffer size cases rely on.
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The verb is fixed to "open", so the tests have to ask for that verb to find this command.
    void SetCommand(const std::string& className, const std::string& command, DWORD type = REG_SZ) {
        Set(HKEY_CLASSES_ROOT, className + "\\shell\\open\\command", nullptr, command, type);
    }

    std::string m_folder;
};

TEST(FileAssociationParse, TheProgramIsTheFirstTokenOfTheCommandLine) {
    struct Case {
        const char* line;
        const char* program;
    };
    // Unescaped quotes group text and are dropped, and text touching the closing quote joins on. A
    // backslash before a blank is dropped and keeps the blank, so the three characters a,
    // backslash, blank followed by b give "a b". Before an ordinary letter it stays, as in the
    // paths, and at the very end it goes. A leading tab ends the token at once, which leaves an
    // empty program.
    const Case cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" \"%1\"", "C:\\Program Files\\App\\app.exe"},
        {"a\\ b c", "a b"},
        {"C:\\dir\\app.exe -x", "C:\\dir\\app.exe"},
        {"abc\\", "abc"},
        {"\ta", ""},
        {"", ""},
        // An escaped quote or backslash keeps its backslash and does not quote.
        {"a\\\"b c", "a\\\"b"},
        {"a\\\\b c", "a\\\\b"},
        {"\"tab\there\"x y", "tab\therex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDParseCommandProgram(c.line), c.program) << c.line;
    }
    EXPECT_EQ(PDParseCommandProgram(nullptr), "");
}

// Without a dot the whole name counts as the extension, so "README" gives "readme"; a dot at the
// end gives an empty one.
TEST(FileAssociationParse, TheExtensionIsTheLowerCaseTextAfterTheLastDot) {
    EXPECT_EQ(PDGetLowerExtension("A.KVF"), "kvf");
    EXPECT_EQ(PDGetLowerExtension("README"), "readme");
    EXPECT_EQ(PDGetLowerExtension("x.tar.GZ"), "gz");
    EXPECT_EQ(PDGetLowerExtension("name."), "");
}

TEST_F(FileAssociation, TheVerbCommandPutsThePathInPlaceOfItsMarkerOrAppendsIt) {
    const std::string app = m_folder + "/App Dir/app.exe";
    struct Case {
        std::string command;
        DWORD type;
        std::string program;
        std::string arguments;
    };
    // The marker is replaced wherever it stands, twice in the third case, and quotes around it
    // stay. With no marker the path is added at the end in quotes of its own, and the blanks
    // between program and arguments are skipped: "   -x" becomes -x followed by the quoted path.
    const Case cases[] = {
        {"\"" + app + "\" \"%1\"", REG_SZ, app, "before\"/docs/a.kvf\""},
        {"\"" + app + "\"   -x", REG_SZ, app, "before-x \"/docs/a.kvf\""},
        {"\"" + app + "\" %1 /p %1", REG_SZ, app, "before/docs/a.kvf /p /docs/a.kvf"},
        {"\"%PD_ASSOC_HOME%/App Dir/app.exe\" \"%1\"", REG_EXPAND_SZ, app, "before\"/docs/a.kvf\""},
        // A script, a folder with the right name and a missing program give none.
        {m_folder + "/script.cmd %1", REG_SZ, "", "before"},
        {m_folder + "/folder.exe %1", REG_SZ, "", "before"},
        {m_folder + "/missing.exe %1", REG_SZ, "", "before"},
    };
    for (const Case& c : cases) {
        // Writes over the command of the case before, so one class name serves the whole table.
        SetCommand("KitFile", c.command, c.type);
        // The text already in the string shows two rules: arguments are appended to it, and a
        // command that yields no program leaves it untouched.
        std::string arguments = "before";
        EXPECT_EQ(PDBuildVerbCommand("KitFile", "/docs/a.kvf", "open", arguments), c.program) << c.command;
        EXPECT_EQ(arguments, c.arguments) << c.command;
    }
    // A path that itself holds the marker is put in once.
    SetCommand("KitFile", "\"" + app + "\" %1");
    std::string arguments;
    // Inserted text must not be searched again; otherwise the marker inside the path would be
    // replaced by the path once more.
    EXPECT_EQ(PDBuildVerbCommand("KitFile", "/docs/%1.kvf", "open", arguments), app);
    EXPECT_EQ(arguments, "/docs/%1.kvf");
}

TEST_F(FileAssociation, TheUsersChoiceComesBeforeTheRegisteredClass) {
    const std::string app = m_folder + "/App Dir/app.exe";
    Set(HKEY_CLASSES_ROOT, ".kvf", nullptr, "ClassFile");
    // The registered class points at a script, which is refused, so a program can come back later
    // only by way of the user's choice.
    SetCommand("ClassFile", m_folder + "/script.cmd %1");
    std::string arguments;
    EXPECT_EQ(PDFindAssociatedProgram("/docs/A.KVF", "open", arguments), "");
    Set(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.kvf\\UserChoice",
        "ProgID", "ChosenFile");
    SetCommand("ChosenFile", "\"" + app + "\" \"%1\"");
    EXPECT_EQ(PDGetUserChoiceProgId("kvf"), "ChosenFile");
    EXPECT_EQ(PDGetExtensionClass("kvf"), "ClassFile");
    // The upper case extension still finds the .kvf keys, while the path goes into the arguments
    // with its case unchanged.
    EXPECT_EQ(PDFindAssociatedProgram("/docs/A.KVF", "open", arguments), app);
    EXPECT_EQ(arguments, "\"/docs/A.KVF\"");
}

TEST_F(FileAssociation, AnExpandedTextIsKeptWithinTheCallersBuffer) {
    // 40 letters and the ending null make the 41 bytes on which the size cases turn.
    setenv("PD_ASSOC_LONG", std::string(40, 'L').c_str(), 1);
    Set(HKEY_CURRENT_USER, "Software\\Kit", "Short", "%PD_ASSOC_LONG%", REG_EXPAND_SZ);
    Set(HKEY_CURRENT_USER, "Software\\Kit", "Exact", "0123456789abcde", REG_SZ);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kit", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // On a little-endian machine the first byte is 7 and the next is 0, so read as text the number
    // is the one character expected below.
    const DWORD number = 7;
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);

    struct Case {
        const char* value;
        DWORD flags;
        DWORD size;
        LONG result;
        DWORD type;
        std::string text;
    };
    // The type is reported even when the value is refused. A stored text too long for the buffer
    // gives ERROR_MORE_DATA, whereas one that outgrows it through expansion, or a value that isn't
    // text, gives 1. Without the expand flag the variable's name comes back as stored.
    const Case cases[] = {
        // 41 bytes expanded do not fit 16: refused, nothing written past the size.
        {"Short", kPDRegistryExpand, 16, 1, REG_EXPAND_SZ, ""},
        {"Short", kPDRegistryExpand, 41, 0, REG_EXPAND_SZ, std::string(40, 'L')},
        {"Short", 0, 41, 0, REG_EXPAND_SZ, "%PD_ASSOC_LONG%"},
        {"Exact", kPDRegistryExpand, 16, 0, REG_SZ, "0123456789abcde"},
        {"Exact", kPDRegistryExpand, 15, ERROR_MORE_DATA, REG_SZ, ""},
        {"Number", kPDRegistryExpand, 16, 1, REG_DWORD, std::string("\x07", 1)},
        {"Missing", kPDRegistryExpand, 16, ERROR_FILE_NOT_FOUND, REG_NONE, ""},
    };
    for (const Case& c : cases) {
        // Larger than the largest size passed, 41, and filled with z, so a write beyond the stated
        // size shows up in the tail.
        char area[64];
        std::memset(area, 'z', sizeof area);
        DWORD size = c.size;
        DWORD type = 0xFFFF;
        EXPECT_EQ(PDReadRegistryString(HKEY_CURRENT_USER, "Software\\Kit", c.value, c.flags, &type, area, &size),
                  c.result)
            << c.value << " " << c.size;
        EXPECT_EQ(type, c.type) << c.value;
        EXPECT_EQ(std::string(area, strnlen(area, c.size)), c.text) << c.value << " " << c.size;
        // The last byte within the stated size has to be null in each case, also when the text is
        // far shorter or the read failed.
        EXPECT_EQ(area[c.size - 1], '\0') << c.value << " " << c.size;
        EXPECT_EQ(std::string(area + c.size, sizeof area - c.size), std::string(sizeof area - c.size, 'z'))
            << c.value << " " << c.size;
    }
    // A missing key answers 1, unlike a missing value, and the null output pointers are accepted
    // on this path.
    EXPECT_EQ(PDReadRegistryString(HKEY_CURRENT_USER, "Software\\NoSuchKey", nullptr, 0, nullptr, nullptr, nullptr),
              1);
}

// The program comes from the .kvf association, and its folder is where the page is looked for. The
// steps go from the last resort to the first choice, each adding a source that outranks the one
// before.
TEST_F(FileAssociation, TheHelpPageIsBesideTheProgramElseTheSettingElseTheSite) {
    const std::string app = m_folder + "/App Dir/app.exe";
    Set(HKEY_CLASSES_ROOT, ".kvf", nullptr, "ClassFile");
    SetCommand("ClassFile", "\"" + app + "\" \"%1\"");
    // No page beside the program, no setting: the maker's site.
    PDShowHelpPage();
    // Taking the records also clears them, which is why the second call further down counts 1
    // again and not 2.
    auto calls = pd::user::takeShellExecuteRecords();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    // rfind with start 0 can match at the beginning alone, so this tests the prefix.
    EXPECT_EQ(calls[0].file.rfind("https://", 0), 0u) << calls[0].file;
    Set(HKEY_CURRENT_USER, "Software\\Orvane\\PD", "Help Address", "http://127.0.0.1/help.htm");
    EXPECT_EQ(PDGetHelpPage(), "http://127.0.0.1/help.htm");
    // The setting is still in place here, so the page found next shows that the file wins over it.
    Touch("/App Dir/kvfsvhlp.htm");
    PDShowHelpPage();
    calls = pd::user::takeShellExecuteRecords();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, m_folder + "/App Dir/kvfsvhlp.htm");
}

}  // namespace

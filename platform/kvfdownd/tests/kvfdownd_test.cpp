// The download tool as the viewer runs it: a copy beside the publisher's key, a list in the
// component folder and the files on a loopback web server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../wininet/tests/external_server.h"
#include "list_signer.h"

namespace {

// Runs the built download tool as a child process and judges it by its exit code and by what it
// leaves in the component folder. The fixture lays out a viewer folder holding the tool and the
// public key, and a web folder to fetch from. A test puts files in the web folder, signs a list of
// their entries and then runs the tool. The refused updates come before the one that succeeds,
// because their checks rely on nothing having been installed yet.
std::string KvfDownTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KvfDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = (std::filesystem::path(::testing::TempDir()) / ("kvfdownd_" + std::to_string(getpid()))).string();
        // Process ids come round again, and copy_file below fails when its target exists, so
        // leftovers of an earlier run must go first.
        std::filesystem::remove_all(m_root);
        m_viewer = m_root + "/viewer";
        m_folder = m_viewer + "/OrvaneVdo";
        std::filesystem::create_directories(m_folder);
        std::filesystem::create_directories(m_root + "/www/comp");
        const char* bin = std::getenv("PD_TEST_BIN");
        // The tool looks for the key beside its own executable, which it finds through
        // /proc/self/exe. A symbolic link would lead it back to the build folder, so it has to be
        // a real copy.
        std::filesystem::copy_file(std::string(bin ? bin : ".") + "/KVFdownd", m_viewer + "/KVFdownd");
        m_signer = std::make_unique<ListSigner>(m_root);
        ASSERT_TRUE(m_signer->Ready());
        // The temporary stream closes at the end of the statement, so the key is written out
        // before any run of the tool. The files and lists below are written the same way.
        std::ofstream(m_viewer + "/kvfcomp.pub", std::ios::binary) << m_signer->PublicKey();
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Serves name with the bytes and returns its list entry (size and digest of `listed`).
    std::string Serve(const std::string& name, const std::string& bytes, const std::string& listed) {
        std::ofstream(m_root + "/www/comp/" + name, std::ios::binary) << bytes;
        // Size and digest come from the listed bytes, not the served ones, so a test can make the
        // two disagree.
        return "file=" + name + "," + std::to_string(listed.size()) + "," + m_signer->Sha256Hex(listed) + "\n";
    }
    void WriteList(const std::string& entries) {
        std::ofstream(m_folder + "/kvfcomp.ini", std::ios::binary)
            << m_signer->Sign("kvfcomp=1\ntype=OrvaneVdo\n" + entries);
    }
    // The tool's exit code, run with the viewer folder as its current folder.
    int Run(const std::string& location, const char* type = "OrvaneVdo") {
        // The child leaves with _exit, so it does not run the test program's own exit handlers.
        // Its codes 98 and 99 cannot be mistaken for the tool's 0 and 1, and a tool ended by a
        // signal gives -1.
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(m_viewer.c_str()) != 0) {
                _exit(99);
            }
            // The list's path has backslashes in it, which the tool must turn into slashes before
            // it can open the file.
            const std::string list = m_viewer + "\\OrvaneVdo\\kvfcomp.ini";
            execl((m_viewer + "/KVFdownd").c_str(), "KVFdownd.exe", location.c_str(), list.c_str(), type,
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_folder + "/" + name); }

    std::string m_root, m_viewer, m_folder;
    std::unique_ptr<ListSigner> m_signer;
};

TEST_F(KvfDownTest, AllFilesMatchingAreInstalledAndNoneOtherwise) {
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    const std::string location = "http://127.0.0.1:" + std::to_string(server.Port()) + "/comp";
    const std::string module = "module bytes";
    // At 40004 bytes this is more than two of the tool's 16384-byte pieces, so the size and digest
    // must add up over several reads.
    const std::string icon = std::string(40000, 'i') + "icon";
    // This file always matches and is listed first, so when the second one fails it has already
    // been fetched. Its absence afterwards shows that nothing is installed until every file has
    // matched.
    const std::string moduleEntry = Serve("mbsyncvd.so", module, module);
    struct Case {
        const char* what;
        std::string served;
        std::string listed;
        const char* type;
    };
    const Case refused[] = {
        {"same size, other bytes", icon, icon.substr(0, icon.size() - 1) + "X", "OrvaneVdo"},
        {"longer than listed", icon + "more", icon, "OrvaneVdo"},
        {"shorter than listed", icon.substr(1), icon, "OrvaneVdo"},
        {"a list of another type", icon, icon, "OrvaneAud"},
    };
    for (const Case& c : refused) {
        WriteList(moduleEntry + Serve("mbvdomg.bmp", c.served, c.listed));
        EXPECT_EQ(Run(location, c.type), 0) << c.what;
        EXPECT_FALSE(Exists("mbsyncvd.so")) << c.what;
        EXPECT_FALSE(Exists("mbvdomg.bmp")) << c.what;
        EXPECT_FALSE(Exists("mbsyncvd.so.part")) << c.what;
        EXPECT_FALSE(Exists("mbvdomg.bmp.part")) << c.what;
    }
    // A file the server does not have.
    WriteList(moduleEntry + "file=gone.bmp,4," + m_signer->Sha256Hex("gone") + "\n");
    // The entry itself is well formed; the fetch fails because the server's status is not 200.
    EXPECT_EQ(Run(location), 0);
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    WriteList(moduleEntry + Serve("mbvdomg.bmp", icon, icon));
    // List and files are good from here on, so only the empty location can cause the refusal.
    EXPECT_EQ(Run(""), 0);
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    // With no key beside the tool, even a properly signed list must be refused.
    std::filesystem::rename(m_viewer + "/kvfcomp.pub", m_viewer + "/other.pub");
    EXPECT_EQ(Run(location), 0);
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    std::filesystem::rename(m_viewer + "/other.pub", m_viewer + "/kvfcomp.pub");

    // The same list now installs, which ties the two refusals above to the location and the key.
    // The trailing slash must not end up doubled in the addresses fetched.
    ASSERT_EQ(Run(location + "/"), 1);
    EXPECT_EQ(KvfDownTestRead(m_folder + "/mbsyncvd.so"), module);
    EXPECT_EQ(KvfDownTestRead(m_folder + "/mbvdomg.bmp"), icon);
    EXPECT_FALSE(Exists("mbvdomg.bmp.part"));
}

}  // namespace

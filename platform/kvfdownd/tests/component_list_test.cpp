// The component list: what a valid list gives, what makes one invalid, and that only the
// publisher's signature over the exact bytes is taken.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "component_list.h"
#include "list_signer.h"

namespace {

// Checks the component list's parser and signature check, mostly against lists signed by the
// openssl program, so the code under test never vouches for itself. The fixture gives each test
// process its own folder and a fresh key. The first two tests sign a body with it, then read the
// result back, change it or offer it with another key. The format test uses no fixture: parsing
// looks only at structure, so a signature of zeros is enough there.
class ComponentListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = (std::filesystem::path(::testing::TempDir()) / ("kvfcomp_list_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_folder);
        m_signer = std::make_unique<ListSigner>(m_folder);
        ASSERT_TRUE(m_signer->Ready());
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string m_folder;
    std::unique_ptr<ListSigner> m_signer;
};

// The SHA-256 of the four bytes "test", which is why entries using it give the size 4.
constexpr char kListDigest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST_F(ComponentListTest, SignedListGivesItsFiles) {
    // Mixes both line endings with a comment and an empty line, all of which are signed too. The
    // second size is exactly 1 GiB, the largest allowed, and its digest is in capital hex digits,
    // so each pair "AA" must read as 0xAA.
    const std::string body = std::string("kvfcomp=1\r\n# the video component\ntype=OrvaneVdo\nfile=mbsyncvd.so,4,") +
                             kListDigest + "\nfile=mbvdomg.bmp,1073741824," + std::string(64, 'A') + "\n\n";
    const std::string list = m_signer->Sign(body);
    kvfcomp::ComponentList read;
    std::string why;
    ASSERT_TRUE(kvfcomp::ReadComponentList(list, m_signer->PublicKey(), "OrvaneVdo", &read, &why)) << why;
    EXPECT_EQ(read.type, "OrvaneVdo");
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].name, "mbsyncvd.so");
    EXPECT_EQ(read.files[0].size, 4u);
    EXPECT_EQ(read.files[0].sha256, kvfcomp::Sha256Of("test"));
    EXPECT_EQ(read.files[1].name, "mbvdomg.bmp");
    EXPECT_EQ(read.files[1].size, kvfcomp::kMaxFileBytes);
    EXPECT_EQ(read.files[1].sha256[31], 0xAA);
    // The signature line starts right where the body ends, so the ignored lines count towards the
    // signed length as well.
    EXPECT_EQ(read.signedLength, body.size());
    // The digest the list states is the one an independent tool computes.
    EXPECT_EQ(m_signer->Sha256Hex("test"), kListDigest);

    // The signature still verifies here; only the type asked for differs.
    EXPECT_FALSE(kvfcomp::ReadComponentList(list, m_signer->PublicKey(), "OrvaneAud", &read, &why));
    // A second signer in the same folder overwrites the key files. The first signer's public key
    // stays in memory, but anything it signed from here on would use the new key, so the list has
    // to be signed before this.
    ListSigner other(m_folder);
    ASSERT_TRUE(other.Ready());
    EXPECT_FALSE(kvfcomp::ReadComponentList(list, other.PublicKey(), "OrvaneVdo", &read, &why));
    EXPECT_FALSE(kvfcomp::ReadComponentList(list, "not a key", "OrvaneVdo", &read, &why));
}

TEST_F(ComponentListTest, AnyChangedByteBreaksTheSignature) {
    const std::string list = m_signer->Sign(std::string("kvfcomp=1\ntype=OrvaneVdo\nfile=a.so,4,") + kListDigest + "\n");
    kvfcomp::ComponentList read;
    ASSERT_TRUE(kvfcomp::ReadComponentList(list, m_signer->PublicKey(), "OrvaneVdo", &read, nullptr));
    const size_t signedLength = read.signedLength;
    for (size_t at = 0; at < signedLength; ++at) {
        std::string changed = list;
        // Writes "5", or "6" where a "5" already stands, so the byte differs at every position.
        // The size "4" becomes "5", for example, which still parses and must then fail the
        // signature.
        changed[at] = changed[at] == '5' ? '6' : '5';
        kvfcomp::ComponentList parsed;
        // A change that breaks the format is already refused by the parser; only lists that still
        // parse need the signature to catch them.
        if (kvfcomp::ParseComponentList(changed, &parsed, nullptr)) {
            EXPECT_FALSE(kvfcomp::VerifyComponentList(changed, parsed, m_signer->PublicKey())) << at;
        }
    }
}

TEST(ComponentListFormat, InvalidListsAreRefused) {
    const std::string digest(64, '0');
    const std::string sig = "signature=" + std::string(128, '0') + "\n";
    const std::string good = "kvfcomp=1\ntype=T\nfile=a.so,1," + digest + "\n";
    kvfcomp::ComponentList parsed;
    // The unchanged list must parse first, or the cases below could be refused for a reason they
    // all share.
    ASSERT_TRUE(kvfcomp::ParseComponentList(good + sig, &parsed, nullptr));
    // Each case departs from the good list in one respect, some by a single step past a limit:
    // 1073741825 is 1 GiB plus one byte, and the long name has 256 characters against 255. The
    // line of "#" would be ignored as a comment, so only the total length can refuse it.
    const std::string cases[] = {
        "",
        "kvfcomp=2\ntype=T\nfile=a.so,1," + digest + "\n" + sig,
        good,
        good + sig + "file=b.so,1," + digest + "\n",
        good + sig + "\n",
        "kvfcomp=1\nfile=a.so,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\n" + sig,
        "kvfcomp=1\ntype=T\ntype=U\nfile=a.so,1," + digest + "\n" + sig,
        good + "file=a.so,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=../a.so,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=x\\a.so,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=x/a.so,1," + digest + "\n" + sig,
        // The tool's own names for files being fetched.
        "kvfcomp=1\ntype=T\nfile=a.so.part,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=A.PART,1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=" + std::string(256, 'n') + ",1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,1073741825," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,-1," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,," + digest + "\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,1," + digest + "0\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,1," + std::string(63, '0') + "g\n" + sig,
        "kvfcomp=1\ntype=T\nfile=a.so,1\n" + sig,
        good + "signature=" + std::string(126, '0') + "\n",
        good + "owner=me\n" + sig,
        good + "no key here\n" + sig,
        good + std::string(kvfcomp::kMaxListBytes, '#') + "\n" + sig,
    };
    for (const std::string& list : cases) {
        EXPECT_FALSE(kvfcomp::ParseComponentList(list, &parsed, nullptr)) << list.substr(0, 200);
    }
    // At most 256 files.
    std::string many = "kvfcomp=1\ntype=T\n";
    // The names f0 to f255 are all different, since a repeated name is refused by itself. The
    // entries come to about 19,600 bytes, well under the 64 KiB limit, so the refusal of one more
    // file below can only come from the count.
    for (int i = 0; i < 256; ++i) {
        many += "file=f" + std::to_string(i) + ",1," + digest + "\n";
    }
    EXPECT_TRUE(kvfcomp::ParseComponentList(many + sig, &parsed, nullptr));
    EXPECT_FALSE(kvfcomp::ParseComponentList(many + "file=g,1," + digest + "\n" + sig, &parsed, nullptr));
}

}  // namespace

// Rich-media files opened by the host: escape 10 and the open of a registered type make a
// document of one page holding the file's component object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/object_table.h"
#include "../objects/embedded_file.h"
#include "../share/node_kvf.h"
#include "dv_app.h"
#include "kvf_node_site.h"
#include "kvf_registry.h"
#include "viewer_host_fixture.h"

namespace {

// A file that can't be opened yields an empty vector, not an error, because the stream iterator
// then equals the end iterator at once.
std::vector<char> KvfOpenReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one page holds of rich-media objects.
struct KvfOpenShape {
    int nodes = 0;
    int sharedNodes = 0;
    // Borrowed from the page, and null while nodes is 0. With several nodes it is the last one
    // found, so callers assert that nodes is 1 before they follow it.
    CPDNodeKVF* node = nullptr;
    DWORD nodeKey = 0;
};

// Walks each entry of each object table and picks the nodes by their dynamic type, not by the
// table's kind. A null page gives nodes 0, so a caller's check of the count fails instead of the
// walk crashing.
KvfOpenShape KvfOpenInspect(CPDPage* page) {
    KvfOpenShape out;
    if (!page) {
        return out;
    }
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            // The cast gives null for an object of another class and also for a null object
            // pointer, so both kinds of entry are skipped.
            auto* node = dynamic_cast<CPDNodeKVF*>(table->GetEntry(i)->object);
            if (!node) {
                continue;
            }
            EXPECT_EQ(table->GetKind(), 32u);
            ++out.nodes;
            // Bit 31 of a key marks a shared object, the same bit the escape test expects in the
            // embedded file's key.
            if (table->GetEntry(i)->key & 0x80000000u) {
                ++out.sharedNodes;
            }
            out.node = node;
            out.nodeKey = table->GetEntry(i)->key;
        }
    }
    return out;
}

class KvfOpen : public ViewerHost {
protected:
    // The instance is made before the app is fetched. An ASSERT that fails here also keeps the
    // test body from running, so tests can use m_app without checking it.
    void SetUp() override {
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        ASSERT_NE(m_app, nullptr);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = m_folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode and the string's own length keep zero bytes and
        // line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Escape 10 as the host sends it: the path as counted text, the type as first value.
    long OpenRichMedia(const std::string& path, long type) {
        // The path goes out without a terminating zero; its length is passed beside it.
        std::vector<unsigned char> text(path.begin(), path.end());
        // A start value that no test expects, so an escape that leaves the result unset can't pass
        // for success.
        long out = -7;
        EXPECT_EQ(m_mod->PDEscapeParameter(10, type, 0, text.data(), static_cast<unsigned long>(text.size()), &out),
                  0);
        return out;
    }

    CPDDocument* Active() { return dynamic_cast<CPDDocument*>(m_app->m_activeDocument); }

    CDvApp* m_app = nullptr;
};

TEST_F(KvfOpen, EscapeTenMakesOnePageHoldingTheComponentOfTheType) {
    // The explicit length is needed because the literal holds zero bytes: 4 + 4 + 4 + 4 + 3 = 19.
    // Without it the string would end after the fifth byte.
    const std::string clip = WriteFile("clip.wav", std::string("RIFF\x10\0\0\0WAVEdata\x01\x02\x03", 19));
    const std::string page = WriteFile("site.htm", "<p>hello</p>");
    const std::string odd = WriteFile("notes.zzq", "plain");
    struct Case {
        const char* name;
        std::string path;
        long type;
        int online;
        const char* typeName;
        bool embedded;
    };
    // The same clip is opened with types 4, 3, 1 and 2, which shows that a nonzero type picks the
    // component, not the extension. Embedding needs the host offline, a file that exists and a
    // component other than the web page.
    const Case cases[] = {
        {"audio offline", clip, 4, 0, "OrvaneAud", true},
        {"audio online", clip, 4, 1, "OrvaneAud", false},
        {"video offline", clip, 3, 0, "OrvaneVdo", true},
        {"recording", clip, 1, 0, "OrvaneRcd", true},
        {"flash", clip, 2, 0, "OrvaneFlh", true},
        {"web page never embeds", page, 6, 0, "OrvaneWeb", false},
        {"unknown extension falls back to the web page", odd, 0, 0, "OrvaneWeb", false},
        {"missing file is not embedded", m_folder + "/gone.wav", 4, 0, "OrvaneAud", false},
    };
    for (const Case& c : cases) {
        // Each case starts with no documents, otherwise the count of 1 below would fail from the
        // second case on.
        m_app->CloseAllDocuments();
        m_app->GetContext().m_online = c.online;
        EXPECT_EQ(OpenRichMedia(c.path, c.type), 1) << c.name;
        ASSERT_EQ(m_app->m_documents.size(), 1u) << c.name;
        CPDDocument* document = Active();
        ASSERT_NE(document, nullptr) << c.name;
        ASSERT_EQ(document, m_app->m_documents[0]) << c.name;
        ASSERT_EQ(document->GetPageCount(), 1) << c.name;
        ASSERT_NE(document->GetFileHeader(), nullptr) << c.name;
        EXPECT_EQ(document->GetFileHeader()->m_level & 1, 1) << c.name;
        CPDPage* shown = document->LoadPage(0, false);
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->GetWidth(), 1) << c.name;
        EXPECT_EQ(shown->GetHeight(), 1) << c.name;
        const KvfOpenShape shape = KvfOpenInspect(shown);
        ASSERT_EQ(shape.nodes, 1) << c.name;
        EXPECT_EQ(shape.sharedNodes, 0) << c.name;
        EXPECT_EQ(shape.node->GetTypeName(), c.typeName) << c.name;
        EXPECT_STREQ(shape.node->GetInfo().m_typeName, c.typeName) << c.name;
        // The site holds the file as the object's source.
        EXPECT_EQ(shape.node->GetInfo().m_hasSource, 1) << c.name;
        ASSERT_NE(shape.node->GetInfo().m_source, nullptr) << c.name;
        EXPECT_EQ(std::string(shape.node->GetInfo().m_source), c.path) << c.name;
        const DWORD fileKey = shape.node->GetFileObjectKey();
        if (!c.embedded) {
            // All bits set means no file object. This value has bit 31 set too, so for embedded
            // cases the bit test below proves little alone; the lookup by key settles it.
            EXPECT_EQ(fileKey, 0xFFFFFFFFu) << c.name;
            continue;
        }
        // Kind 1024, shared: the key has bit 31 set and the document holds the file.
        EXPECT_NE(fileKey & 0x80000000u, 0u) << c.name;
        // The lookup takes a signed key, so a shared key arrives negative: 0x80000001 becomes
        // -2147483647.
        auto* file = dynamic_cast<CPDEmbeddedFile*>(shown->GetObjectByKey(static_cast<int>(fileKey)));
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->GetPath(), c.path) << c.name;
        const std::vector<char> bytes = KvfOpenReadBytes(c.path);
        EXPECT_EQ(file->GetStoredSize(), bytes.size()) << c.name;
        // Written as a saved document holds it, the record carries the file's own bytes.
        const std::string record = m_folder + "/record.kvf";
        CPDFileArchive archive;
        ASSERT_TRUE(archive.Open(record.c_str(), kPDOpenCreateAlways, kPDAccessRead | kPDAccessWrite)) << c.name;
        // The result is kept and checked only after Close, so the archive is closed even when
        // writing failed, and the record is complete before it is read back.
        const bool written = file->Write(archive, kPDModeLatest);
        archive.Close();
        ASSERT_TRUE(written) << c.name;
        const std::vector<char> stored = KvfOpenReadBytes(record);
        // Guards the next line: with a record shorter than the file, stored.end() minus the file's
        // size would point before the buffer. For the 19-byte clip, the last 19 bytes of the
        // record are compared, whatever precedes them.
        ASSERT_GE(stored.size(), bytes.size()) << c.name;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored.end() - static_cast<long>(bytes.size()))) << c.name;
    }
}

TEST_F(KvfOpen, ComponentTypesOfTheEscapeTypes) {
    struct Case {
        const char* extension;
        int type;
        const char* expected;
    };
    // Types 1 to 4 and 6 name a component directly, while 5, 7 and -1 give an empty name. Type 0
    // goes by the extension: "SWF" matches in capitals, and the unknown "zzq" falls back to the
    // web page.
    const Case cases[] = {
        {"wav", 1, "OrvaneRcd"}, {"wav", 2, "OrvaneFlh"}, {"wav", 3, "OrvaneVdo"}, {"wav", 4, "OrvaneAud"},
        {"wav", 5, ""},          {"Web", 6, "OrvaneWeb"}, {"wav", 7, ""},          {"wav", -1, ""},
        {"zzq", 0, "OrvaneWeb"}, {"wav", 0, "OrvaneAud"}, {"SWF", 0, "OrvaneFlh"}, {"orx", 0, "OrvaneRcd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDvApp::ComponentTypeFor(c.extension, c.type), c.expected) << c.type;
    }
}

TEST_F(KvfOpen, RegisteredTypeOpensAsItsComponentObject) {
    // The extension is registered with its dot, unlike those passed to ComponentTypeFor. The
    // registration and the settings below must be in place before OpenDocument runs.
    m_app->RegisterComponentType({".wav", true, 0});
    m_app->m_presenter = 1;
    m_app->m_richMediaBudget = 100;
    m_app->GetContext().m_online = 0;
    const std::string clip = WriteFile("voice.wav", "RIFFabcdWAVE");
    m_app->CloseAllDocuments();
    EXPECT_EQ(m_app->OpenDocument(clip.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(m_app->m_documents.size(), 1u);
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(std::string(document->m_path), clip);
    ASSERT_EQ(document->GetPageCount(), 1);
    const KvfOpenShape shape = KvfOpenInspect(document->LoadPage(0, false));
    ASSERT_EQ(shape.nodes, 1);
    ASSERT_NE(shape.node->GetInfo().m_source, nullptr);
    EXPECT_EQ(std::string(shape.node->GetInfo().m_source), clip);
}

// The viewer's web component, installed here as the test's stand-in: a web page the host
// opens offline gets its component made at once, before the host gave any limit, with its
// window in the page view's.
TEST_F(KvfOpen, AWebPageTheHostOpensShowsItsComponentInThePageView) {
    const char* bin = std::getenv("PD_TEST_BIN");
    ASSERT_NE(bin, nullptr);
    const std::string type = std::string("SOFTWARE\\Orvane\\KVF\\Components\\") + KVFGetSiteName() + "\\OrvaneWeb";
    // Creates the key, or opens it if it exists, and stores one string value. A failed ASSERT
    // leaves just the lambda, so RegSetValueExA never gets a null handle.
    const auto setText = [](const std::string& key, const char* name, const std::string& value) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
    };
    // These entries must be written before the escape is sent, since the component is expected to
    // exist as soon as the open returns.
    setText(type, "Location", "local");
    setText(type + "\\Install", "InstallDir", bin);
    setText(type + "\\Install", "MainModule", "kvftestcomp.dll");
    m_app->GetContext().m_online = 0;
    const std::string page = WriteFile("site.htm", "<p>hello</p>");
    ASSERT_EQ(OpenRichMedia(page, 6), 1);
    CPDDocument* document = Active();
    ASSERT_NE(document, nullptr);
    const KvfOpenShape shape = KvfOpenInspect(document->GetCurrentPage());
    ASSERT_EQ(shape.nodes, 1);
    EXPECT_EQ(shape.node->GetPlaceholderKind(), kPDKVFShowComponent);
    EXPECT_TRUE(shape.node->IsActive());
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    // The node has a site with a live component and no placeholder standing in for it.
    EXPECT_EQ(environment->FindPlaceholder(*shape.node), nullptr);
    CDvKVFNodeSite* site = environment->FindSite(*shape.node);
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->GetComponent(), nullptr);
    KVFValue parent{};
    // Property 901 hands back the parent window as a 64-bit number, which must equal the page
    // view's window handle.
    ASSERT_EQ(site->GetTempProperty(901, &parent), kKVFOk);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->m_hWnd, nullptr);
    EXPECT_EQ(parent.value.qwordValue, reinterpret_cast<uintptr_t>(view->m_hWnd));
    // The site that filled the value also releases it, while the document is still open. After
    // CloseAllDocuments the node, site and view pointers are not used again.
    site->FreeValue(&parent);
    m_app->CloseAllDocuments();
}

}  // namespace

// The component site with a real component module: registration lookup, creation modes,
// the life cycle of component and module, drawing and parenting, and the site's stores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <win32/com.h>
#include <win32/registry.h>

#include "kvf_site.h"

namespace {

constexpr char kKvfSiteTestSite[] = "PDSiteTest";

void KvfSiteTestRegister(const char* type) {
    const std::string path = std::string("SOFTWARE\\Orvane\\KVF\\Components\\") + kKvfSiteTestSite + "\\" + type +
                             "\\Install";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string folder = bin ? bin : ".";
    const char module[] = "kvftestcomp.dll";
    EXPECT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "MainModule", 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string KvfSiteTestLog(CPDKVFSite& site) {
    KVFValue value{};
    std::string text;
    if (site.GetTempProperty(900, &value) == 0 && value.type == kKVFText) {
        text = value.value.text;
    }
    site.FreeValue(&value);
    return text;
}

void KvfSiteTestClearLog(CPDKVFSite& site) { site.RemoveTempProperty(900); }

class KvfSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A registry of this process: other test programs rewrite the shared one.
        setenv("PD_REGISTRY_DIR", (::testing::TempDir() + "kvf_site_registry_" + std::to_string(getpid())).c_str(), 1);
        KVFSetSiteName(kKvfSiteTestSite);
        KvfSiteTestRegister("TestKeep");
        KvfSiteTestRegister("TestUnload");
        KvfSiteTestRegister("TestDecline");
    }
    static void TearDownTestSuite() {
        KVFSetSiteName(nullptr);
        unsetenv("PD_REGISTRY_DIR");
    }
    void TearDown() override { unsetenv("PD_KVF_TEST_VERSION"); }

    // A site of the type with a data source and a file, as a page makes it from a file.
    static void Prepare(CPDKVFSite& site, const char* type) {
        ASSERT_TRUE(site.SetSource(type, "clip-data", nullptr, 7));
        ASSERT_TRUE(site.SetFileName("/tmp/Clip.MP3"));
        site.SetRect(RECT{0, 0, 320, 240});
    }
};

TEST_F(KvfSiteTest, ComponentAskingToBeUnloadedIsReleasedAndReloadedAroundEachActivation) {
    CPDKVFSite site;
    Prepare(site, "TestUnload");
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_TRUE(site.IsCreated());
    EXPECT_TRUE(site.IsModuleLoaded());
    // Data source: mode 2 with the source text and the file; the rectangle is readable once active.
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320");
    KvfSiteTestClearLog(site);

    EXPECT_EQ(site.Unload(), 1);
    EXPECT_EQ(KvfSiteTestLog(site), "deactivate release");
    EXPECT_FALSE(site.IsActive());
    EXPECT_FALSE(site.IsModuleLoaded());
    EXPECT_EQ(site.GetComponent(), nullptr);
    KvfSiteTestClearLog(site);

    // The version is asked only on the first load.
    setenv("PD_KVF_TEST_VERSION", "3", 1);
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_EQ(KvfSiteTestLog(site), "create2/1/clip-data//tmp/Clip.MP3 activate1@320");
    EXPECT_EQ(site.Unload(), 1);
    EXPECT_EQ(site.Unload(), 1);  // inactive: nothing more happens
}

TEST_F(KvfSiteTest, ComponentKeptLoadedIsActivatedAgainWithoutANewInstance) {
    CPDKVFSite site;
    Prepare(site, "TestKeep");
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_EQ(site.Activate(), kKVFActivated);  // already active
    IKVFComponent* first = site.GetComponent();
    site.Unload();
    EXPECT_TRUE(site.IsModuleLoaded());
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_EQ(site.GetComponent(), first);
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320 deactivate activate1@320");
    site.Unload();
    site.GetComponent()->Release();
}

TEST_F(KvfSiteTest, FailuresOfLoadingAreReportedAndRetried) {
    struct Case {
        const char* type;
        const char* version;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {"TestDecline", nullptr, kKVFActivateDeclined, "create2/0/clip-data//tmp/Clip.MP3"},
        {"TestKeep", "3", kKVFActivateFailed, ""},
        {"TestMissing", nullptr, kKVFActivateFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.version) {
            setenv("PD_KVF_TEST_VERSION", c.version, 1);
        } else {
            unsetenv("PD_KVF_TEST_VERSION");
        }
        CPDKVFSite site;
        Prepare(site, c.type);
        EXPECT_EQ(site.Activate(), c.result);
        EXPECT_FALSE(site.IsCreated());
        EXPECT_FALSE(site.IsActive());
        EXPECT_EQ(KvfSiteTestLog(site), c.log);
        // Not created: the next activation tries the whole load again.
        KvfSiteTestClearLog(site);
        EXPECT_EQ(site.Activate(), c.result);
        EXPECT_EQ(KvfSiteTestLog(site), c.log);
        EXPECT_FALSE(site.Draw(nullptr, nullptr));
    }
}

TEST_F(KvfSiteTest, DrawingAnInactiveSiteLoadsDrawsAndUnloads) {
    CPDKVFSite site;
    Prepare(site, "TestUnload");
    const RECT rect{0, 0, 64, 48};
    EXPECT_TRUE(site.Draw(nullptr, &rect));
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320 draw64 deactivate release");
    EXPECT_FALSE(site.IsActive());
    EXPECT_FALSE(site.IsModuleLoaded());
    KvfSiteTestClearLog(site);
    // A placeholder that fails to draw makes the result false.
    EXPECT_FALSE(site.Draw(nullptr, nullptr));
    EXPECT_EQ(KvfSiteTestLog(site), "create2/1/clip-data//tmp/Clip.MP3 activate1@320 draw-1 deactivate release");
}

TEST_F(KvfSiteTest, ParentWindowIsPassedOnOnlyWhenItChanges) {
    CPDKVFSite site;
    Prepare(site, "TestKeep");
    HWND none = nullptr;
    EXPECT_EQ(site.GetContainerWindow(&none), kKVFNotAvailable);
    site.SetParentWindow(reinterpret_cast<HWND>(11));
    ASSERT_EQ(site.Activate(), kKVFActivated);
    KvfSiteTestClearLog(site);
    site.SetParentWindow(reinterpret_cast<HWND>(11));
    site.SetParentWindow(reinterpret_cast<HWND>(12));
    EXPECT_EQ(KvfSiteTestLog(site), "parent12");
    HWND parent = nullptr;
    EXPECT_EQ(site.GetContainerWindow(&parent), 0);
    EXPECT_EQ(parent, reinterpret_cast<HWND>(12));
    // A null parent is stored but not passed on.
    site.SetParentWindow(nullptr);
    EXPECT_EQ(KvfSiteTestLog(site), "parent12");
    EXPECT_EQ(site.GetContainerWindow(&parent), kKVFNotAvailable);
    site.Unload();
    site.GetComponent()->Release();
}

TEST_F(KvfSiteTest, ContractCallsOnTheStoresAnswerWithTheirCodes) {
    CPDKVFSite site;
    // Names and sources.
    const std::string longName(256, 'x');
    EXPECT_FALSE(site.SetSource(longName.c_str(), "d", nullptr, 1));
    EXPECT_STREQ(site.Info().m_typeName, "");
    EXPECT_TRUE(site.SetSource("TestKeep", "data", "text", 5));
    EXPECT_STREQ(site.Info().m_source, "text");
    EXPECT_FALSE(site.SetFileName(nullptr));
    ASSERT_TRUE(site.SetFileName("/tmp/A.wav"));
    const char* stored = site.GetFileName();
    EXPECT_TRUE(site.SetFileName("/TMP/a.WAV"));
    EXPECT_EQ(site.GetFileName(), stored);
    EXPECT_TRUE(site.SetFileName("/tmp/b.wav"));
    EXPECT_STREQ(site.GetFileName(), "/tmp/b.wav");

    // Interfaces and memory.
    void* out = nullptr;
    EXPECT_EQ(site.GetInterface(0, &out), 0);
    EXPECT_EQ(out, static_cast<IKVFSite*>(&site));
    EXPECT_EQ(site.GetInterface(1, &out), kKVFNoInterface);
    EXPECT_EQ(site.GetInterface(0, nullptr), kKVFInvalidArgument);
    EXPECT_EQ(site.Alloc(0, &out), kKVFInvalidArgument);
    ASSERT_EQ(site.Alloc(4, &out), 0);
    std::memcpy(out, "abc", 4);
    ASSERT_EQ(site.Realloc(out, 4000, &out), 0);
    EXPECT_STREQ(static_cast<char*>(out), "abc");
    site.Free(out);
    RECT rect{};
    EXPECT_EQ(site.GetObjectRect(&rect), kKVFInactive);

    // Source values.
    KVFValue value{};
    ASSERT_EQ(site.GetSourceValue(0, &value), 0);
    EXPECT_EQ(value.type, 7u);
    EXPECT_EQ(value.value.dwordValue, 5u);
    EXPECT_EQ(site.ResetSourceValue(0), 0);
    EXPECT_EQ(site.GetSourceValue(0, &value), kKVFNoEntry);
    EXPECT_EQ(site.GetSourceValue(1, &value), kKVFNoEntry);
    KVFValue text = PDMakeKVFText("second");
    EXPECT_EQ(site.SetSourceValue(0, &text), kKVFInvalidArgument);  // which 0 takes integers only
    ASSERT_EQ(site.SetSourceValue(1, &text), 0);
    ASSERT_EQ(site.GetSourceValue(1, &value), 0);
    EXPECT_STREQ(value.value.text, "second");
    site.FreeValue(&value);
    EXPECT_EQ(value.type, 0u);
    EXPECT_EQ(site.GetSourceValue(2, &value), kKVFInvalidArgument);

    // Properties, permanent and transient, are separate stores.
    EXPECT_EQ(site.GetTempProperty(3, &value), kKVFNoEntry);
    EXPECT_EQ(site.SetProperty(3, &text), 1);
    EXPECT_EQ(site.GetTempProperty(3, &value), kKVFNoEntry);
    ASSERT_EQ(site.GetProperty(3, &value), 0);
    EXPECT_STREQ(value.value.text, "second");
    site.FreeValue(&value);
    EXPECT_EQ(site.RemoveProperty(3), 0);
    EXPECT_EQ(site.RemoveProperty(3), kKVFNoEntry);

    // Parameters: an id not in the list adds nothing.
    EXPECT_EQ(site.SetParam(42, &text), 0);
    EXPECT_EQ(site.GetParamCount(), 0);
    EXPECT_EQ(site.GetParam(42, nullptr), kKVFNoEntry);
    EXPECT_EQ(site.GetParamAt(-1, nullptr, nullptr), kKVFNoEntry);
    PDFreeKVFValue(&text);
}

// An embedded object of an imported presentation: named properties, each a variant.
class KvfSiteTestObject final : public PDDispatchBase {
public:
    ~KvfSiteTestObject() override {
        for (auto& [name, value] : m_values) {
            VariantClear(&value);
        }
    }
    void SetInteger(const std::string& name, LONG number) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = number;
        m_values[name] = v;
    }
    void SetText(const std::string& name, const char* text) {
        const std::u16string wide(text, text + std::strlen(text));
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(wide.c_str());
        m_values[name] = v;
    }
    void SetBytes(const std::string& name, VARTYPE type, const BYTE* data, ULONG length) {
        VARIANT v;
        VariantInit(&v);
        v.vt = type;
        v.parray = SafeArrayCreateVector(VT_UI1, 0, length);
        std::memcpy(v.parray->pvData, data, length);
        m_values[name] = v;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) {
            return E_INVALIDARG;
        }
        std::string name;
        for (const WCHAR* c = names[0]; *c; ++c) {
            name += static_cast<char>(*c);
        }
        m_names.push_back(name);
        if (!m_values.count(name)) {
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = static_cast<DISPID>(m_names.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        if (flags != DISPATCH_PROPERTYGET || !params || params->cArgs != 0 || id < 1 ||
            static_cast<size_t>(id) > m_names.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        return VariantCopy(result, &m_values[m_names[static_cast<size_t>(id) - 1]]);
    }

private:
    std::map<std::string, VARIANT> m_values;
    std::vector<std::string> m_names;
};

std::string KvfSiteTestText(CPDKVFSite& site, int id) {
    KVFValue value{};
    std::string text = "<none>";
    if (site.GetProperty(id, &value) == 0) {
        text = value.type == kKVFText ? value.value.text : "#" + std::to_string(value.value.dwordValue);
    }
    site.FreeValue(&value);
    return text;
}

// The newer kind without a stored description and the older kind are read by their named
// properties; the type codes of the two kinds differ, and an unknown one is refused.
TEST(KvfSiteImport, EmbeddedObjectsAreReadByTheirNamedProperties) {
    struct Case {
        bool older;
        const char* codeName;
        LONG code;
        bool ok;
        const char* type;
        const char* mute;
    };
    const Case cases[] = {
        {false, "KVFType", 3, true, "OrvaneVdo", "#1"},
        {false, "KVFType", 6, true, "OrvaneWeb", "#1"},
        {false, "KVFType", 5, false, "", ""},
        {true, "Type", 3, true, "OrvaneFlh", "#0"},
        {true, "Type", 0, true, "OrvaneRcd", "#0"},
        {true, "Type", 1, false, "", ""},
        {false, "Type", 3, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeName) + " " + std::to_string(c.code) + (c.older ? " older" : " newer"));
        auto* object = new KvfSiteTestObject;
        object->SetInteger(c.codeName, c.code);
        object->SetText("FileName", "clip.avi");
        object->SetInteger("AutoStart", 7);
        object->SetInteger("FullScreenDisplay", 0);
        object->SetText("Title", "Intro");
        object->SetInteger("MuteAttendees", 1);
        CPDKVFSite site;
        ASSERT_EQ(site.ReadOleObjectProps(object, c.older), c.ok);
        object->Release();
        EXPECT_STREQ(site.Info().m_typeName, c.type);
        if (!c.ok) {
            EXPECT_EQ(site.Info().m_properties.GetCount(), 0u);
            continue;
        }
        EXPECT_EQ(KvfSiteTestText(site, 1), "#1");
        EXPECT_EQ(KvfSiteTestText(site, 2), "#0");
        EXPECT_EQ(KvfSiteTestText(site, 3), c.mute);
        EXPECT_EQ(KvfSiteTestText(site, 4), "Intro");
        EXPECT_EQ(KvfSiteTestText(site, 5), "clip.avi");
        ASSERT_NE(site.Info().m_secondText, nullptr);
        EXPECT_STREQ(site.Info().m_secondText, "Intro");
    }
}

// A stored description is taken from a plain byte array only; an array of another variant
// type is refused, not read by name.
TEST(KvfSiteImport, StoredDescriptionComesFromAPlainByteArray) {
    CPDKVFObjectInfo stored;
    std::strcpy(stored.m_typeName, "OrvaneAud");
    stored.m_objectNumber = 12;
    KVFValue flag = PDMakeKVFInteger(1, 1);
    stored.m_properties.Set(9, &flag);
    BYTE bytes[512] = {};
    CPDKVFMemoryStream out(bytes, sizeof bytes);
    ASSERT_TRUE(stored.Write(out));
    const ULONG length = out.GetPosition();

    const struct {
        VARTYPE type;
        ULONG length;
        bool ok;
    } cases[] = {{0x2000, length, true}, {0x2011, length, false}, {0x2000, length - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.length));
        auto* object = new KvfSiteTestObject;
        object->SetBytes("KVFObjProps", c.type, bytes, c.length);
        object->SetInteger("KVFType", 3);
        CPDKVFSite site;
        EXPECT_EQ(site.ReadOleObjectProps(object, false), c.ok);
        object->Release();
        EXPECT_STREQ(site.Info().m_typeName, c.ok ? "OrvaneAud" : "");
        if (c.ok) {
            EXPECT_EQ(site.Info().m_objectNumber, 12);
        }
        EXPECT_EQ(KvfSiteTestText(site, 9), c.ok ? "#1" : "<none>");
    }
}

}  // namespace

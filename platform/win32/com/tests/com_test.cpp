/*
 * Exercises the COM layer through its public calls: strings, variants, safe arrays, class
 * registration and in-process servers loaded from a shared library. The first group needs no setup
 * and watches ownership through a counter that an object raises when built and lowers when
 * destroyed. The server tests share a fixture that points PD_REGISTRY_DIR at a folder of its own,
 * registers the test library there and asks CoCreateInstance for objects. Loading and unloading
 * are then observed by module name, so each object must be released before the call that frees
 * unused libraries.
 */
#include <gtest/gtest.h>

#include "win32/com.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/com_test_server.h"

namespace {

// The explicit length 3 decides the size, so the zero in the middle counts as a character. A null
// source yields a null string of length 0, while an empty source yields a real allocation of
// length 0 that still has to be freed.
TEST(ComStrings, AllocationKeepsLengthAndEmbeddedZeros) {
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], 0);  // terminated after the length
    SysFreeString(s);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

// An object whose lifetime can be seen from outside: the counter it is given goes up on
// construction and down on destruction. The protected destructor keeps tests from deleting it
// directly, so its life ends through its reference count.
class ComCountedObject final : public PDDispatchBase {
public:
    explicit ComCountedObject(int* alive) : m_alive(alive) { ++*m_alive; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~ComCountedObject() override { --*m_alive; }

private:
    // Borrowed, and written by the destructor, so the counter must outlive the object.
    int* m_alive;
};

TEST(ComVariants, CopyIsDeepAndClearReleases) {
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"title");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    ASSERT_EQ(b.vt, VT_BSTR);
    // Different pointers show that the text was duplicated, which is why both variants have to be
    // cleared.
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal, SysStringLen(b.bstrVal)), u"title");
    VariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(b.bstrVal[0], u't');  // still its own
    VariantClear(&b);

    int alive = 0;
    VARIANT o;
    VariantInit(&o);
    o.vt = VT_DISPATCH;
    // The variant takes over the reference the object is created with; clearing it gives that
    // reference back.
    o.pdispVal = new ComCountedObject(&alive);
    VARIANT p;
    VariantInit(&p);
    // Copying an object variant adds a reference and not a second object, so the counter stays at
    // 1 until both variants are cleared.
    ASSERT_EQ(VariantCopy(&p, &o), S_OK);
    VariantClear(&o);
    EXPECT_EQ(alive, 1);  // the copy holds its own reference
    VariantClear(&p);
    EXPECT_EQ(alive, 0);
}

TEST(ComArrays, BoundsAreCheckedBothEnds) {
    // Lower bound 1 and two elements make 1 and 2 the valid indexes.
    SAFEARRAY* a = SafeArrayCreateVector(VT_R4, 1, 2);
    ASSERT_NE(a, nullptr);
    // The neighbours 0 and 3 probe both edges. The lowest LONG probes the offset from the lower
    // bound: subtracting 1 from it in 32 bits would wrap to 2147483647.
    struct {
        LONG index;
        HRESULT result;
    } const cases[] = {{0, DISP_E_BADINDEX}, {1, S_OK}, {2, S_OK}, {3, DISP_E_BADINDEX}, {-2147483647 - 1, DISP_E_BADINDEX}};
    for (const auto& c : cases) {
        float value = 2.5f * static_cast<float>(c.index);
        LONG at = c.index;
        EXPECT_EQ(SafeArrayPutElement(a, &at, &value), c.result) << c.index;
    }
    float got = 0;
    LONG at = 2;
    ASSERT_EQ(SafeArrayGetElement(a, &at, &got), S_OK);
    // Index 2 was stored as 2.5 * 2, which float holds exactly, so plain equality is enough.
    EXPECT_EQ(got, 5.0f);
    at = 3;
    EXPECT_EQ(SafeArrayGetElement(a, &at, &got), DISP_E_BADINDEX);
    SafeArrayDestroy(a);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    // A count this large at four bytes each passes what 32 bits can hold, and creation must answer
    // null.
    EXPECT_EQ(SafeArrayCreateVector(VT_R4, 0, 0xFFFFFFFFu), nullptr);
}

TEST(ComArrays, StringElementsAreCopiedAndFreed) {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(a, nullptr);
    BSTR s = SysAllocString(u"x");
    LONG at = 0;
    // A string element is passed as the BSTR itself, where the float test passes the address of
    // its value. Reading it back does take the address of a BSTR.
    ASSERT_EQ(SafeArrayPutElement(a, &at, s), S_OK);
    // Freed before the read, so the array can only answer from its own copy. The string read back
    // is a further copy that the caller frees.
    SysFreeString(s);
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a, &at, &got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got[0], u'x');
    SysFreeString(got);
    SafeArrayDestroy(a);  // the sanitizer build reports a string left behind
}

int g_comCreated = 0;

// QueryInterface takes the caller's reference and Release drops the one from construction. If the
// interface is refused, that Release destroys the object and nothing leaks.
HRESULT comTestCreate(REFIID riid, void** ppv) {
    ++g_comCreated;
    // Static because the object outlives this call and its destructor still writes to the counter.
    static int alive = 0;
    auto* object = new ComCountedObject(&alive);
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

TEST(ComClasses, ProgIdIsFoundInAnyCaseAndCreatesItsClass) {
    // The two ids differ in their last byte alone, 10 against 11, so a comparison that stops early
    // would create the wrong class.
    const CLSID clsid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const CLSID other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
    ASSERT_TRUE(PDRegisterComClass("Test.Thing", clsid, comTestCreate));
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(u"TEST.thing", &found), S_OK);
    EXPECT_TRUE(IsEqualGUID(found, clsid));
    // A version suffix makes it another name; no prefix match is accepted.
    EXPECT_EQ(CLSIDFromProgID(u"Test.Thing.1", &found), CO_E_CLASSSTRING);

    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_SERVER, IID_IDispatch, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &object), S_OK);
    // Still 1 after two requests: the one for the unregistered id must not reach the creator.
    EXPECT_EQ(g_comCreated, 1);
    const IID unknownIid = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    void* again = nullptr;
    EXPECT_EQ(static_cast<IDispatch*>(object)->QueryInterface(unknownIid, &again), E_NOINTERFACE);
    EXPECT_EQ(again, nullptr);
    static_cast<IDispatch*>(object)->Release();

    // Removal ignores case too, and takes away both the name and the class id.
    PDUnregisterComClass("test.thing");
    EXPECT_EQ(CLSIDFromProgID(u"Test.Thing", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &object), REGDB_E_CLASSNOTREG);
}

}  // namespace

namespace {

// A registry of the test's own, for the classes root the in-process servers are named in.
class ComServers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's registry.
        folder_ = std::filesystem::temp_directory_path() / ("pd-com-servers-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const char* old = std::getenv("PD_REGISTRY_DIR");
        // Copied into a string because setenv may invalidate the pointer getenv returned. Empty
        // stands for "was not set" in TearDown.
        oldFolder_ = old ? old : "";
        setenv("PD_REGISTRY_DIR", folder_.c_str(), 1);
        // The server library is expected beside the test executable, whatever the working
        // directory is.
        server_ = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / kComTestServerFile).string();
    }
    void TearDown() override {
        // Unloads an idle server before the registry folder goes, so the next test starts without
        // it.
        CoFreeUnusedLibraries();
        if (oldFolder_.empty())
            unsetenv("PD_REGISTRY_DIR");
        else
            setenv("PD_REGISTRY_DIR", oldFolder_.c_str(), 1);
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // GetModuleHandleA takes no reference, so asking does not itself keep the library loaded.
    static bool Loaded() { return GetModuleHandleA(kComTestServerFile) != nullptr; }

    std::filesystem::path folder_;
    std::string oldFolder_;
    std::string server_;
};

TEST_F(ComServers, ARegisteredServerIsLoadedOnDemandAndFreedOnceItsLastObjectGoes) {
    ASSERT_TRUE(RegisterComTestServer(server_));
    ASSERT_FALSE(Loaded());
    IUnknown* first = nullptr;
    ASSERT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Loaded());
    IUnknown* second = nullptr;
    ASSERT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    // An interface the class does not have: no object, and the server stays as it was.
    void* none = reinterpret_cast<void*>(1);
    // The pointer starts as 1, so finding null proves that the failed call cleared it.
    EXPECT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &none),
              E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    // Freed only when the library says it can go: not while an object lives.
    first->Release();
    // One of two objects is left, so the server answers S_FALSE and stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(Loaded());
    second->Release();
    EXPECT_TRUE(Loaded());  // COM keeps the library until asked to free unused ones
    CoFreeUnusedLibraries();
    EXPECT_FALSE(Loaded());

    // Loaded again for the next object.
    ASSERT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&first)),
              S_OK);
    EXPECT_TRUE(Loaded());
    first->Release();
    // With a delay of zero the extended call unloads at once, like the plain one above.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(Loaded());
}

// Two different failures: first no server is registered for the class, then one is registered
// whose file does not exist. The first relies on the registry folder starting empty.
TEST_F(ComServers, AClassWithoutAServerOrWithAMissingLibraryIsRefused) {
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    ASSERT_TRUE(RegisterComTestServer((folder_ / "missing.so").string()));
    EXPECT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(object, nullptr);
}

}  // namespace

// An in-process server of one class: it can be unloaded once its objects and locks are gone.
#include <windows.h>
#include <win32/com.h>

#include <atomic>

#include "com_test_server.h"

namespace {

// Together these decide DllCanUnloadNow. They are atomic because objects may be created and
// released on several threads.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// Born with one reference, which Factory::CreateInstance drops once QueryInterface has added the
// caller's. It answers to IUnknown alone, so a request for IDispatch fails.
class Thing final : public IUnknown {
public:
    Thing() { ++g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because m_refs is gone after the delete.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

private:
    ~Thing() { --g_objects; }
    std::atomic<ULONG> m_refs{1};
};

// One static instance serves all requests, so its reference counts are fixed numbers and Release
// frees nothing.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* thing = new Thing;
        // On success the count goes 1, 2, 1 and the caller owns the object. On failure it goes 1,
        // 0, which destroys the object and brings g_objects back, so a refused request does not
        // keep the library loaded.
        const HRESULT hr = thing->QueryInterface(riid, ppv);
        thing->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        g_locks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" {

// Exported by name with default visibility, so the loader can find it even in a build that hides
// symbols.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(clsid, kComTestServerClsid)) return static_cast<HRESULT>(0x80040111);  // class not available
    return g_factory.QueryInterface(riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // A single live object or lock is enough to answer S_FALSE.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

}  // extern "C"

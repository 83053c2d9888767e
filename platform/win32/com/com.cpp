/*
 * Implements a small part of COM: counted strings, variants, one-dimensional arrays, class lookup
 * and a base for dispatch objects. Variants and arrays own what they hold and call each other, so
 * copying or clearing one reaches through nested strings, objects and arrays. Object creation
 * first looks among the classes registered in the process and otherwise loads the server library
 * the registry names. The class list and the list of loaded servers share one non-recursive lock,
 * which is released before a creator or a library is called.
 */
#include <windows.h>
#include "win32/com.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

const IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool PDIsEqualGuid(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace {

// The byte count before the characters, as the allocator keeps it.
constexpr size_t kComBstrPrefix = sizeof(uint32_t);

// One class registered in the process. The program ID is its unique key and is compared in lower
// case; the creator is what CoCreateInstance calls for the class ID.
struct ComClassEntry {
    std::string progId;  // lower case
    CLSID clsid;
    PDComCreate create;
};

std::mutex& comClassLock() {
    static std::mutex lock;
    return lock;
}

// The vector is allocated once and not destroyed, so code that runs during static destruction can
// still register or look up classes.
std::vector<ComClassEntry>& comClasses() {
    static std::vector<ComClassEntry>* classes = new std::vector<ComClassEntry>();
    return *classes;
}

// Folds only A to Z, independent of the locale, so that a key made at registration matches one
// made at lookup.
std::string comLowerAscii(const char* s) {
    std::string out;
    for (; *s; ++s) {
        char c = *s;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The slot size of an array's element type. 0 marks a type that arrays here do not support, and
// SafeArrayCreateVector refuses it.
size_t comElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I2: case VT_BOOL: return 2;
        case VT_I4: case VT_R4: case VT_INT: case VT_ERROR: return 4;
        case VT_R8: return 8;
        case VT_UI1: return 1;
        case VT_BSTR: return sizeof(BSTR);
        case VT_VARIANT: return sizeof(VARIANT);
        case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
        default: return 0;
    }
}

// Releases what a slot owns and leaves it null or empty, so that clearing it again does no harm.
// Plain numbers own nothing and keep their bytes.
void comClearElement(SAFEARRAY* psa, void* slot) {
    if (psa->vt == VT_BSTR) {
        SysFreeString(*static_cast<BSTR*>(slot));
        *static_cast<BSTR*>(slot) = nullptr;
    } else if (psa->vt == VT_VARIANT) {
        VariantClear(static_cast<VARIANT*>(slot));
    } else if (psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN) {
        if (auto* unk = *static_cast<IUnknown**>(slot)) unk->Release();
        *static_cast<IUnknown**>(slot) = nullptr;
    }
}

// Turns an index that counts from the array's lower bound into an address, or null when it is
// outside. With a lower bound of 1 and 3 elements, index 3 is slot 2, while 0 and 4 give null. The
// 64-bit difference cannot overflow for extreme bounds.
void* comSlot(SAFEARRAY* psa, LONG* indices) {
    if (!psa || !indices) return nullptr;
    int64_t at = static_cast<int64_t>(*indices) - psa->rgsabound[0].lLbound;
    if (at < 0 || at >= static_cast<int64_t>(psa->rgsabound[0].cElements)) return nullptr;
    return static_cast<BYTE*>(psa->pvData) + static_cast<size_t>(at) * psa->cbElements;
}

}  // namespace

// Allocates the byte count, the characters and a closing zero as one block, and returns the
// address of the characters. The count leaves the closing zero out, so SysStringLen gives ui back
// even when the text has zeros inside.
BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    // Keeps prefix, characters and terminator within 0x7fffffff bytes, so neither the 32-bit count
    // nor ui + 1 can wrap.
    if (ui > (0x7fffffffu - kComBstrPrefix) / sizeof(OLECHAR) - 1) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(kComBstrPrefix + (ui + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    uint32_t bytes = ui * sizeof(OLECHAR);
    std::memcpy(block, &bytes, sizeof bytes);
    auto* chars = reinterpret_cast<OLECHAR*>(block + kComBstrPrefix);
    // Without a source the string is filled with zeros, for a caller that writes the text
    // afterwards.
    if (strIn) std::memcpy(chars, strIn, ui * sizeof(OLECHAR));
    else std::memset(chars, 0, ui * sizeof(OLECHAR));
    chars[ui] = 0;
    return chars;
}

BSTR WINAPI SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT n = 0;
    while (psz[n]) ++n;
    return SysAllocStringLen(psz, n);
}

// Steps back over the prefix to the address malloc returned. It therefore takes only strings made
// by the allocator above; null is ignored.
void WINAPI SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(reinterpret_cast<BYTE*>(bstrString) - kComBstrPrefix);
}

UINT WINAPI SysStringLen(BSTR pbstr) {
    if (!pbstr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<BYTE*>(pbstr) - kComBstrPrefix, sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

// Overwrites without releasing, so it is for fresh storage or for a variant whose content has
// already been released or handed on.
void WINAPI VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT WINAPI VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    // Tested first because an array's type also carries its element type: an array of strings has
    // the VT_BSTR bits set, but holds an array pointer rather than a string.
    if (pvarg->vt & VT_ARRAY) SafeArrayDestroy(pvarg->parray);
    else if (pvarg->vt == VT_BSTR) SysFreeString(pvarg->bstrVal);
    else if ((pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) && pvarg->punkVal) pvarg->punkVal->Release();
    VariantInit(pvarg);
    return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    // Copying a variant onto itself must stop here, as the clearing below would free the very
    // value to be copied.
    if (pvargDest == pvargSrc) return S_OK;
    // The old value goes first, so a copy that fails later leaves the destination empty.
    VariantClear(pvargDest);
    if (pvargSrc->vt & VT_ARRAY) {
        SAFEARRAY* from = pvargSrc->parray;
        if (!from) return E_INVALIDARG;
        SAFEARRAY* to = SafeArrayCreateVector(from->vt, from->rgsabound[0].lLbound, from->rgsabound[0].cElements);
        if (!to) return E_OUTOFMEMORY;
        for (ULONG i = 0; i < from->rgsabound[0].cElements; ++i) {
            LONG at = from->rgsabound[0].lLbound + static_cast<LONG>(i);
            void* slot = comSlot(from, &at);
            // Passes each element the way SafeArrayPutElement expects it: strings and objects as
            // the pointer held in the slot, other types as the slot's address. The copy then gets
            // its own strings and its own object references.
            HRESULT hr = SafeArrayPutElement(to, &at, from->vt == VT_BSTR ? *static_cast<BSTR*>(slot)
                                                         : from->vt == VT_DISPATCH || from->vt == VT_UNKNOWN
                                                             ? *static_cast<void**>(slot)
                                                             : slot);
            if (FAILED(hr)) {
                // Releases the elements copied so far; those not reached are still zero and own
                // nothing.
                SafeArrayDestroy(to);
                return hr;
            }
        }
        *pvargDest = *pvargSrc;
        pvargDest->parray = to;
        return S_OK;
    }
    *pvargDest = *pvargSrc;
    // After the plain copy both variants point to one string, which each would free, so the
    // destination gets a duplicate. The length comes from the prefix, which keeps inner zeros.
    if (pvargSrc->vt == VT_BSTR && pvargSrc->bstrVal) {
        pvargDest->bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (!pvargDest->bstrVal) {
            VariantInit(pvargDest);
            return E_OUTOFMEMORY;
        }
    } else if ((pvargSrc->vt == VT_DISPATCH || pvargSrc->vt == VT_UNKNOWN) && pvargSrc->punkVal) {
        // The object itself is shared, and the extra reference balances the Release that clearing
        // the copy will do.
        pvargSrc->punkVal->AddRef();
    }
    return S_OK;
}

SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    size_t size = comElementSize(vt);
    // The limit of 2^24 elements is checked before anything is allocated.
    if (size == 0 || cElements > (1u << 24)) return nullptr;
    auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!psa) return nullptr;
    // Zeroed slots are null strings, null objects and empty variants, so an element that was not
    // set can be cleared or read. A zero-length array still gets one slot's worth of memory, so a
    // null pointer here means failure.
    psa->pvData = std::calloc(cElements ? cElements : 1, size);
    if (!psa->pvData) {
        std::free(psa);
        return nullptr;
    }
    psa->cDims = 1;
    psa->cbElements = static_cast<ULONG>(size);
    psa->rgsabound[0].cElements = cElements;
    psa->rgsabound[0].lLbound = lLbound;
    psa->vt = vt;
    return psa;
}

// Releases the elements before the memory that holds them. Null counts as success, which lets
// VariantClear pass an array pointer on unchecked.
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
        comClearElement(psa, static_cast<BYTE*>(psa->pvData) + i * psa->cbElements);
    std::free(psa->pvData);
    std::free(psa);
    return S_OK;
}

// Gives the caller a value of its own: a duplicated string, a copied variant or an added object
// reference, each of which the caller must release.
HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    void* slot = comSlot(psa, rgIndices);
    if (!slot || !pv) return DISP_E_BADINDEX;
    if (psa->vt == VT_BSTR) {
        BSTR s = *static_cast<BSTR*>(slot);
        *static_cast<BSTR*>(pv) = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    } else if (psa->vt == VT_VARIANT) {
        // The caller's storage may hold anything, and VariantCopy clears its destination first;
        // without this it could free a stray pointer.
        VariantInit(static_cast<VARIANT*>(pv));
        return VariantCopy(static_cast<VARIANT*>(pv), static_cast<VARIANT*>(slot));
    } else {
        std::memcpy(pv, slot, psa->cbElements);
        if ((psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN) && *static_cast<IUnknown**>(pv))
            (*static_cast<IUnknown**>(pv))->AddRef();
    }
    return S_OK;
}

// For BSTR and object arrays `pv` is the string or the object itself, as the interface defines.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    void* slot = comSlot(psa, rgIndices);
    if (!slot) return DISP_E_BADINDEX;
    comClearElement(psa, slot);
    if (psa->vt == VT_BSTR) {
        auto s = static_cast<BSTR>(pv);
        *static_cast<BSTR*>(slot) = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    } else if (psa->vt == VT_VARIANT) {
        if (!pv) return E_INVALIDARG;
        // The variant is copied in depth, so the caller keeps ownership of the one it passed.
        return VariantCopy(static_cast<VARIANT*>(slot), static_cast<VARIANT*>(pv));
    } else if (psa->vt == VT_DISPATCH || psa->vt == VT_UNKNOWN) {
        auto* unk = static_cast<IUnknown*>(pv);
        if (unk) unk->AddRef();
        *static_cast<IUnknown**>(slot) = unk;
    } else {
        if (!pv) return E_INVALIDARG;
        std::memcpy(slot, pv, psa->cbElements);
    }
    return S_OK;
}

HRESULT WINAPI OleInitialize(void*) { return S_OK; }
void WINAPI OleUninitialize() {}

bool PDRegisterComClass(const char* progId, const CLSID& clsid, PDComCreate create) {
    if (!progId || !*progId || !create) return false;
    std::string key = comLowerAscii(progId);
    std::lock_guard<std::mutex> hold(comClassLock());
    // Registering a known program ID again, in any letter case, replaces its class ID and creator,
    // so the list holds one entry per program ID.
    for (auto& entry : comClasses()) {
        if (entry.progId == key) {
            entry.clsid = clsid;
            entry.create = create;
            return true;
        }
    }
    comClasses().push_back({key, clsid, create});
    return true;
}

void PDUnregisterComClass(const char* progId) {
    if (!progId) return;
    std::string key = comLowerAscii(progId);
    std::lock_guard<std::mutex> hold(comClassLock());
    auto& classes = comClasses();
    // The first match is enough, because registration keeps program IDs unique. An unknown ID is
    // silently ignored.
    for (size_t i = 0; i < classes.size(); ++i) {
        if (classes[i].progId == key) {
            classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    std::string narrow;
    for (const OLECHAR* p = lpszProgID; *p; ++p) {
        // Program IDs are kept as ASCII here, so other characters cannot match. The size is tested
        // before the append, which lets 256 characters through and refuses the 257th.
        if (*p > 0x7f || narrow.size() > 255) return CO_E_CLASSSTRING;
        narrow.push_back(static_cast<char>(*p));
    }
    std::string key = comLowerAscii(narrow.c_str());
    std::lock_guard<std::mutex> hold(comClassLock());
    for (const auto& entry : comClasses()) {
        if (entry.progId == key) {
            *lpclsid = entry.clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

namespace {

// The server libraries COM loaded, each holding one load of its library.
std::vector<HMODULE>& comLoadedServers() {
    static std::vector<HMODULE>* servers = new std::vector<HMODULE>();
    return *servers;
}

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFn = HRESULT (*)();

// The path the class's InprocServer32 key gives, or empty.
std::string comServerPath(REFCLSID clsid) {
    // The longest key is 59 characters: 7 up to the brace, 36 of class ID and 16 after it, so it
    // fits with its closing zero.
    char key[80];
    std::snprintf(key, sizeof key, "CLSID\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\\InprocServer32",
                  static_cast<unsigned>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    HKEY hkey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &hkey) != ERROR_SUCCESS) return {};
    char path[MAX_PATH] = {};
    DWORD type = 0;
    // One byte is held back because registry data may lack a closing zero; the line that writes
    // path[size] then always has room.
    DWORD size = sizeof path - 1;
    const LONG result = RegQueryValueExA(hkey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(hkey);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    path[std::min<DWORD>(size, sizeof path - 1)] = 0;
    if (type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH] = {};
        const DWORD n = ExpandEnvironmentStringsA(path, expanded, sizeof expanded);
        // The function returns the size it needs, closing zero included, so a result above the
        // buffer's size means the path did not fit and must not be used.
        if (n == 0 || n > sizeof expanded) return {};
        return expanded;
    }
    return path;
}

// Loads the class's server library (once: later loads give their reference back) and asks
// its class object for the object.
HRESULT comCreateFromServer(REFCLSID rclsid, REFIID riid, void** ppv) {
    const std::string path = comServerPath(rclsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto getClassObject =
        reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    // The load is given back here, since the library has not been entered in the list that would
    // keep it.
    if (!getClassObject) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    {
        std::lock_guard<std::mutex> hold(comClassLock());
        auto& servers = comLoadedServers();
        // The list keeps one load per library. The first creation hands its load over; a later one
        // finds the module listed and frees its own below, while the listed load keeps
        // getClassObject valid.
        if (std::find(servers.begin(), servers.end(), module) == servers.end()) {
            servers.push_back(module);
            module = nullptr;  // COM keeps this load
        }
    }
    if (module) FreeLibrary(module);
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(rclsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A success code without a factory is turned into an error, so the call below does not go
    // through a null pointer.
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    // The factory was needed only for this one object, which carries its own reference.
    factory->Release();
    return hr;
}

}  // namespace

void WINAPI CoFreeUnusedLibraries() {
    std::vector<HMODULE> servers;
    {
        std::lock_guard<std::mutex> hold(comClassLock());
        // Walks a copy, because the shared list may change while the lock is free.
        servers = comLoadedServers();
    }
    // The libraries are asked without the lock held: they may create or release objects.
    for (HMODULE module : servers) {
        auto canUnload =
            reinterpret_cast<DllCanUnloadNowFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
        // A library without the entry point, or one answering anything but S_OK, stays loaded and
        // is asked again on the next call.
        if (!canUnload || canUnload() != S_OK) continue;
        {
            std::lock_guard<std::mutex> hold(comClassLock());
            auto& loaded = comLoadedServers();
            // Taken off the list before its load is freed, so a later creation adds the library
            // anew with a load of its own.
            loaded.erase(std::remove(loaded.begin(), loaded.end(), module), loaded.end());
        }
        FreeLibrary(module);
    }
}

// The delay and the reserved argument are ignored; libraries that agree are unloaded at once.
void WINAPI CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is not supported, so an outer object is refused before any class is looked up.
    if (pUnkOuter) return E_NOINTERFACE;
    PDComCreate create = nullptr;
    {
        std::lock_guard<std::mutex> hold(comClassLock());
        for (const auto& entry : comClasses()) {
            if (PDIsEqualGuid(entry.clsid, rclsid)) {
                // Only the pointer is taken under the lock. The creator runs after it is released
                // and may itself register or create classes, which would deadlock if the lock were
                // still held.
                create = entry.create;
                break;
            }
        }
    }
    // The registry is consulted only when no class was registered in the process, so a registered
    // creator wins over a server library with the same class ID.
    if (!create) return comCreateFromServer(rclsid, riid, ppv);
    return create(riid, ppv);
}

HRESULT STDMETHODCALLTYPE PDDispatchBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Both interfaces yield the same pointer, so comparing IUnknown pointers tells whether two
    // references mean one object. A derived class with further interfaces must answer for them
    // itself.
    if (PDIsEqualGuid(riid, IID_IUnknown) || PDIsEqualGuid(riid, IID_IDispatch)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE PDDispatchBase::AddRef() { return ++m_refs; }

ULONG STDMETHODCALLTYPE PDDispatchBase::Release() {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// Reports that there is no type information, in agreement with GetTypeInfo, which returns
// E_NOTIMPL.
HRESULT STDMETHODCALLTYPE PDDispatchBase::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PDDispatchBase::GetTypeInfo(UINT, LCID, void**) { return E_NOTIMPL; }

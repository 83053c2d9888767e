// Type library registration in the registry's classes root.
#include <windows.h>
#include <win32/com.h>

#include <cstdio>
#include <new>
#include <string>

const IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

constexpr char kTypeLibRoot[] = "TypeLib";

// Braces, four dashes and 32 hex digits make 38 characters, which fit the buffer with their
// terminator.
std::string GuidText(const GUID& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Both numbers are written in hexadecimal: version 1.10 becomes "1.a". Registering and
// unregistering both build the key here, so they agree on its spelling.
std::string VersionKey(const GUID& g, WORD major, WORD minor) {
    char version[16];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    return std::string(kTypeLibRoot) + "\\" + GuidText(g) + "\\" + version;
}

std::string PlatformName(SYSKIND syskind) {
    switch (syskind) {
    case SYS_WIN16:
        return "win16";
    case SYS_MAC:
        return "mac";
    case SYS_WIN64:
        return "win64";
    // SYS_WIN32 and values not listed above share this name.
    default:
        return "win32";
    }
}

// Null, empty and unconvertible text all come back as an empty string.
std::string Utf8(LPCOLESTR text) {
    if (!text || !*text)
        return {};
    // With a length of -1 the size includes the terminator, so 1 means no text. For "é" it is 3,
    // and the final resize leaves the two bytes of the letter.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// Creates the key if needed and writes its unnamed value. The size passed includes the terminator,
// as REG_SZ data expects.
bool SetDefault(const std::string& path, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// The key and everything below it.
LONG DeleteTree(const std::string& path) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS)
        return result;
    // Asks for index 0 each time, since deleting a child moves the next one into its place; a
    // rising index would skip children.
    for (;;) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Stopping here prevents an endless loop on a child that cannot be deleted. The key then
        // still has a subkey, and the RegDeleteKeyA below reports the failure.
        if (DeleteTree(path + "\\" + name) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

// A key that cannot be opened counts as having none.
bool HasSubKeys(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char name[256];
    DWORD length = sizeof name;
    const bool any = RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return any;
}

// A type library made only of its attributes, name and description, without type information. It
// begins with one reference, owned by whoever receives it from PDCreateTypeLib.
class DescribedTypeLib final : public ITypeLib {
public:
    // The strings are copied, so the caller keeps its own. A null argument stays null, and
    // GetDocumentation checks for that.
    DescribedTypeLib(const TLIBATTR& attr, LPCOLESTR name, LPCOLESTR doc)
        : m_attr(attr), m_name(SysAllocString(name)), m_doc(SysAllocString(doc)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ITypeLib))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<ITypeLib*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return 0; }
    // Hands out a fresh copy on each call. The caller owns it until it passes it to
    // ReleaseTLibAttr, which must be used because the copy comes from new.
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attr) override {
        if (!attr)
            return E_INVALIDARG;
        *attr = new (std::nothrow) TLIBATTR(m_attr);
        return *attr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override {
        // Index -1 stands for the library itself; other values would name a type in it.
        if (index != -1)
            return E_INVALIDARG;  // the library has no types
        // Each output may be null when the caller does not want it. Returned strings are new
        // allocations that the caller frees.
        if (name)
            *name = m_name ? SysAllocString(m_name) : nullptr;
        if (docString)
            *docString = m_doc ? SysAllocString(m_doc) : nullptr;
        if (helpContext)
            *helpContext = 0;
        if (helpFile)
            *helpFile = nullptr;
        return S_OK;
    }
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

private:
    // Private, so the object ends through Release and cannot live on the stack.
    ~DescribedTypeLib() {
        SysFreeString(m_name);
        SysFreeString(m_doc);
    }
    std::atomic<ULONG> m_refs{1};
    TLIBATTR m_attr;
    BSTR m_name;
    BSTR m_doc;
};

}  // namespace

// The output is cleared before the attributes are checked, so the caller finds null after these
// failures too.
HRESULT WINAPI PDCreateTypeLib(const TLIBATTR* attr, LPCOLESTR name, LPCOLESTR docString, ITypeLib** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!attr)
        return E_INVALIDARG;
    *out = new (std::nothrow) DescribedTypeLib(*attr, name, docString);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Writes, for version 1.0 with language 0 on 32-bit Windows, the path under
// TypeLib\{id}\1.0\0\win32, the title on the 1.0 key, and the FLAGS and HELPDIR keys beside the
// language.
HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    if (!ptlib || !szFullPath || !*szFullPath)
        return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    if (FAILED(ptlib->GetLibAttr(&attr)) || !attr)
        return TYPE_E_CANTLOADLIBRARY;
    // Copied because ReleaseTLibAttr frees the block the values are read from.
    const TLIBATTR kept = *attr;
    ptlib->ReleaseTLibAttr(attr);
    // Null from the start because the result below is not checked: a library that gives no
    // documentation is registered with an empty title.
    BSTR name = nullptr;
    BSTR doc = nullptr;
    ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
    // The description is preferred, and the name fills in when it is missing or empty.
    const std::string title = Utf8(doc && *doc ? doc : name);
    SysFreeString(name);
    SysFreeString(doc);

    const std::string path = Utf8(szFullPath);
    std::string helpDir = Utf8(szHelpDir);
    // Without a help directory the library's own folder is used: "C:\libs\a.tlb" gives "C:\libs".
    // Either slash ends the folder, and a bare file name leaves it empty.
    if (helpDir.empty()) {
        const size_t slash = path.find_last_of("/\\");
        helpDir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    char lcid[16];
    // Hexadecimal without padding: language 1033 becomes "409".
    std::snprintf(lcid, sizeof lcid, "%x", kept.lcid);
    const std::string version = VersionKey(kept.guid, kept.wMajorVerNum, kept.wMinorVerNum);
    // Stops at the first write that fails. Keys written before it stay in place.
    const bool written = SetDefault(version, title) &&
                         SetDefault(version + "\\" + lcid + "\\" + PlatformName(kept.syskind), path) &&
                         SetDefault(version + "\\FLAGS", std::to_string(kept.wLibFlags)) &&
                         SetDefault(version + "\\HELPDIR", helpDir);
    return written ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes the whole version key with its languages and platforms; the last two arguments play no
// part. A version that was not registered gives TYPE_E_REGISTRYACCESS, because its key cannot be
// opened.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
    const std::string version = VersionKey(libID, wVerMajor, wVerMinor);
    if (DeleteTree(version) != ERROR_SUCCESS)
        return TYPE_E_REGISTRYACCESS;
    const std::string library = std::string(kTypeLibRoot) + "\\" + GuidText(libID);
    // The library's key is shared by its versions, so it goes only after the last of them. The
    // outcome is not reported, as the version asked for is already gone.
    if (!HasSubKeys(library))
        RegDeleteKeyA(HKEY_CLASSES_ROOT, library.c_str());
    return S_OK;
}

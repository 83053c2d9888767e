// A site's description taken from an object embedded in an imported presentation: its own
// stored description when it carries one, else its named properties.
#include <windows.h>

#include <win32/codepage.h>
#include <win32/com.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "kvf_site.h"

namespace {

constexpr LCID kKvfImportLocale = 0x400;
constexpr VARTYPE kKvfImportByteArray = 0x2000;
constexpr DWORD kKvfImportFlag = 1;
constexpr int kKvfImportAutoStart = 1;
constexpr int kKvfImportFullScreen = 2;
constexpr int kKvfImportMute = 3;
constexpr int kKvfImportTitle = 4;
constexpr int kKvfImportFileName = 5;

// Type codes of the two kinds of embedded object.
struct KvfImportKind {
    DWORD code;
    const char* type;
};
constexpr KvfImportKind kKvfImportNewer[] = {
    {1, "OrvaneRcd"}, {2, "OrvaneFlh"}, {3, "OrvaneVdo"}, {4, "OrvaneAud"}, {6, "OrvaneWeb"}};
constexpr KvfImportKind kKvfImportOlder[] = {{0, "OrvaneRcd"}, {2, "OrvaneVdo"}, {3, "OrvaneFlh"}, {4, "OrvaneWeb"}};

// The member's id; false when the object does not know the name.
bool KvfImportLookUp(IDispatch* object, const char* name, DISPID* id) {
    std::u16string wide(name, name + std::char_traits<char>::length(name));
    LPOLESTR names = wide.data();
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, &names, 1, kKvfImportLocale, id));
}

// A property got by its id, without arguments; false when the get fails.
bool KvfImportGetById(IDispatch* object, DISPID id, VARIANT* out) {
    VariantInit(out);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(object->Invoke(id, IID_NULL, kKvfImportLocale, DISPATCH_PROPERTYGET, &none, out, nullptr, nullptr))) {
        VariantClear(out);
        return false;
    }
    return true;
}

// A property got by name; false when the object does not know it or the get fails.
bool KvfImportGet(IDispatch* object, const char* name, VARIANT* out) {
    DISPID id = 0;
    VariantInit(out);
    return KvfImportLookUp(object, name, &id) && KvfImportGetById(object, id, out);
}

// An integer property; absent or not a number gives false.
bool KvfImportInteger(IDispatch* object, const char* name, LONG* out) {
    VARIANT v;
    if (!KvfImportGet(object, name, &v)) {
        return false;
    }
    bool ok = true;
    switch (v.vt) {
    case VT_I4: *out = v.lVal; break;
    case VT_INT: *out = v.intVal; break;
    case VT_I2: *out = v.iVal; break;
    case VT_UI1: *out = v.bVal; break;
    case VT_BOOL: *out = v.boolVal != VARIANT_FALSE; break;
    default: ok = false; break;
    }
    VariantClear(&v);
    return ok;
}

// A text property in the OEM code page; absent or not a text gives false.
bool KvfImportText(IDispatch* object, const char* name, std::string* out) {
    VARIANT v;
    if (!KvfImportGet(object, name, &v)) {
        return false;
    }
    bool ok = v.vt == VT_BSTR;
    if (ok && v.bstrVal) {
        const int length = static_cast<int>(SysStringLen(v.bstrVal));
        const int size = WideCharToMultiByte(CP_OEMCP, 0, v.bstrVal, length, nullptr, 0, nullptr, nullptr);
        out->assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        if (size > 0) {
            WideCharToMultiByte(CP_OEMCP, 0, v.bstrVal, length, out->data(), size, nullptr, nullptr);
        }
    } else if (ok) {
        out->clear();
    }
    VariantClear(&v);
    return ok;
}

const char* KvfImportType(bool olderKind, LONG code) {
    const KvfImportKind* first = olderKind ? kKvfImportOlder : kKvfImportNewer;
    const size_t count = olderKind ? std::size(kKvfImportOlder) : std::size(kKvfImportNewer);
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<LONG>(first[i].code) == code) {
            return first[i].type;
        }
    }
    return nullptr;
}

}  // namespace

bool CPDKVFSite::ReadOleObjectProps(IDispatch* object, bool olderKind) {
    if (!object) {
        return false;
    }
    DISPID propsId = 0;
    if (!olderKind && KvfImportLookUp(object, "KVFObjProps", &propsId)) {
        // An object that names a stored description but cannot give it is refused, not read
        // by its named properties.
        VARIANT props;
        if (!KvfImportGetById(object, propsId, &props)) {
            return false;
        }
        // Only a plain byte array carries a stored description; it is read within its bounds.
        bool ok = false;
        if (props.vt == kKvfImportByteArray && props.parray && props.parray->pvData) {
            const uint64_t bytes =
                static_cast<uint64_t>(props.parray->rgsabound[0].cElements) * props.parray->cbElements;
            if (bytes <= 0xFFFFFFFFu) {
                CPDKVFMemoryStream stream(static_cast<BYTE*>(props.parray->pvData), static_cast<DWORD>(bytes));
                ok = m_info.Read(stream);
            }
        }
        VariantClear(&props);
        return ok;
    }
    LONG code = 0;
    const char* type =
        KvfImportInteger(object, olderKind ? "Type" : "KVFType", &code) ? KvfImportType(olderKind, code) : nullptr;
    if (!type) {
        return false;
    }
    std::string fileName;
    std::string title;
    LONG autoStart = 0;
    LONG fullScreen = 0;
    LONG mute = 0;
    const bool hasFile = KvfImportText(object, "FileName", &fileName);
    KvfImportInteger(object, "AutoStart", &autoStart);
    KvfImportInteger(object, "FullScreenDisplay", &fullScreen);
    const bool hasTitle = KvfImportText(object, "Title", &title);
    if (!olderKind) {
        KvfImportInteger(object, "MuteAttendees", &mute);
        LONG version = 0;
        KvfImportInteger(object, "Version", &version);
    }
    m_info.Reset();
    std::strncpy(m_info.m_typeName, type, sizeof m_info.m_typeName - 1);
    const struct {
        int id;
        LONG value;
    } flags[] = {{kKvfImportAutoStart, autoStart}, {kKvfImportFullScreen, fullScreen}, {kKvfImportMute, mute}};
    bool stored = true;
    for (const auto& flag : flags) {
        KVFValue value = PDMakeKVFInteger(kKvfImportFlag, flag.value != 0 ? 1 : 0);
        stored = m_info.m_properties.Set(flag.id, &value) == 1 && stored;
    }
    const struct {
        int id;
        bool present;
        const std::string* text;
    } texts[] = {{kKvfImportFileName, hasFile, &fileName}, {kKvfImportTitle, hasTitle, &title}};
    for (const auto& text : texts) {
        if (!text.present) {
            continue;
        }
        KVFValue value = PDMakeKVFText(text.text->c_str());
        stored = value.value.text && m_info.m_properties.Set(text.id, &value) == 1 && stored;
        PDFreeKVFValue(&value);
    }
    if (hasTitle) {
        m_info.m_secondText = static_cast<char*>(std::malloc(title.size() + 1));
        if (m_info.m_secondText) {
            std::memcpy(m_info.m_secondText, title.c_str(), title.size() + 1);
        }
        stored = m_info.m_secondText && stored;
    }
    if (!stored) {
        m_info.Reset();
    }
    return stored;
}

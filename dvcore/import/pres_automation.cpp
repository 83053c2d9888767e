/*
 * Drives PowerPoint through late-bound IDispatch calls: a member name is looked up as a dispatch
 * id, the id is invoked, and the VARIANT that comes back is unpacked into a number, a string or an
 * object. The class holds references to the application, its presentations, one presentation, its
 * slides and one slide range, and they have to be fetched in about that order since each is asked
 * of an earlier one. Objects and strings handed out through results belong to the caller, who
 * releases or frees them. Failures show as false, null or a marker number, and a process-wide flag
 * remembers a lost connection.
 */
#include "pres_automation.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "../model/memory.h"
#include "pres_records.h"
#include "win32/codepage.h"
#include "win32/registry.h"
#include "win32/thread.h"

namespace {

// Used for both the name look-up and the call, so an id is resolved and invoked under the same
// locale.
constexpr LCID kAutomationLocale = 0x400;

// A length of -1 makes the count include the terminator, so "Quit" gives n = 5 and the final
// resize trims it back to 4. Null or unconvertible text gives an empty string.
std::u16string automationWide(const char* text) {
    if (!text) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// Works from the BSTR's stored length, so no terminator is counted and nothing has to be trimmed.
// Null, empty and unconvertible text all come back as an empty string.
std::string automationAnsi(BSTR text) {
    if (!text) return {};
    int len = static_cast<int>(SysStringLen(text));
    if (len == 0) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, len, out.data(), n, nullptr, nullptr);
    return out;
}

// Takes the pointer by reference and nulls it, so releasing the same member again does nothing.
void automationRelease(IDispatch*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Shared by all instances, and atomic so that it can be set and read from different threads. Once
// set it stays set until ClearTransportLost.
std::atomic<bool> g_automationLost{false};

// The object must not be null, and the arguments must already be in reverse order, as DISPPARAMS
// expects. No argument is named here, which suits methods and property reads; a property write
// needs a named one and goes through DispPut.
HRESULT automationInvoke(IDispatch* object, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result) {
    DISPPARAMS params{args, nullptr, count, 0};
    HRESULT hr = object->Invoke(id, IID_NULL, kAutomationLocale, flags, &params, result, nullptr, nullptr);
    if (hr == RPC_E_DISCONNECTED) g_automationLost.store(true);
    return hr;
}

// Arguments go in last first.
HRESULT automationCallIndex(IDispatch* object, const char* name, int index, VARIANT* result) {
    VariantInit(result);  // cleared by the caller on every outcome
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return DISP_E_UNKNOWNNAME;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = index;
    return automationInvoke(object, id, DISPATCH_METHOD, &arg, 1, result);
}

// The object of a call that answers one; anything else is cleared and counts as no object.
IDispatch* automationTakeObject(VARIANT& v) {
    // The reference moves to the caller. Resetting the VARIANT with VariantInit, where
    // VariantClear would release the object, is what keeps it alive. A VT_DISPATCH answer may
    // still carry a null pointer.
    if (v.vt == VT_DISPATCH) {
        IDispatch* object = v.pdispVal;
        VariantInit(&v);
        return object;
    }
    VariantClear(&v);
    return nullptr;
}

// Integer reads: `missing` when the member is absent, `nullValue` for a null object, 0 when the
// call fails or answers another type.
LONG automationLong(IDispatch* object, const char* name, LONG missing, LONG nullValue) {
    if (!object) return nullValue;
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return missing;
    // DispGetLong leaves 0 behind on a failed read or a type other than VT_I4, so its result need
    // not be tested.
    LONG value = 0;
    CPPTAutomation::DispGetLong(&value, id, object);
    return value;
}

// Gives 0 for a null object or a failed read and -1 when the name cannot be resolved. An answer
// that is not VT_R4, a VT_R8 for instance, counts as a failed read.
float automationFloat(IDispatch* object, const char* name) {
    if (!object) return 0.0f;
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return -1.0f;
    float value = 0.0f;
    CPPTAutomation::DispGetFloat(&value, id, object);
    return value;
}

// True says just that the member exists. If reading it fails or answers no object, *out is null
// and the result is still true, so test the pointer before using it.
bool automationObject(IDispatch* object, const char* name, IDispatch** out) {
    if (out) *out = nullptr;
    if (!object || !out) return false;
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return false;
    *out = CPPTAutomation::DispGetObject(id, object);
    return true;
}

// On success the BSTR leaves the VARIANT and belongs to the caller, who frees it with
// SysFreeString; clearing the VARIANT there would free the string being returned. Null stands for
// a missing member, a failed read or another type.
BSTR automationString(IDispatch* object, const char* name) {
    if (!object) return nullptr;
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return nullptr;
    VARIANT v;
    VariantInit(&v);
    if (!CPPTAutomation::DispGetValue(&v, id, object) || v.vt != VT_BSTR) {
        VariantClear(&v);
        return nullptr;
    }
    return v.bstrVal;
}

HRESULT automationCallPlain(IDispatch* object, const char* name, VARIANT* result) {
    // Set up before the look-up, so a caller may clear the result even when the name is unknown. A
    // null result means the answer is not wanted.
    if (result) VariantInit(result);
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return DISP_E_UNKNOWNNAME;
    return automationInvoke(object, id, DISPATCH_METHOD, nullptr, 0, result);
}

// A method whose result is an object; the output is cleared first.
bool automationCallForObject(IDispatch* object, const char* name, VARIANT* args, UINT count, IDispatch** out) {
    // The arguments stay the caller's to clear, whatever the outcome.
    if (out) *out = nullptr;
    if (!object || !out) return false;
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return false;
    VARIANT result;
    VariantInit(&result);
    if (FAILED(automationInvoke(object, id, DISPATCH_METHOD, args, count, &result))) {
        VariantClear(&result);
        return false;
    }
    *out = automationTakeObject(result);
    // A call that succeeds without answering an object also ends here, with *out null.
    return true;
}

// The type picks which input counts: VT_R4 takes the float, VT_BOOL takes the integer cut to 16
// bits, and other types take it whole. A null object is turned away by the look-up.
bool automationPutScalar(IDispatch* object, const char* name, VARTYPE vt, LONG value, float real) {
    DISPID id;
    if (!CPPTAutomation::GetDispId(object, name, &id)) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_R4) v.fltVal = real;
    else if (vt == VT_BOOL) v.boolVal = static_cast<VARIANT_BOOL>(value);
    else v.lVal = value;
    return CPPTAutomation::DispPut(v, id, object);
}

// The caller owns the string; in this code it goes into a VT_BSTR argument that VariantClear frees
// after the call. Null text gives an empty BSTR, not a null one.
BSTR automationBstr(const char* text) {
    std::u16string wide = automationWide(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Halves away from zero.
LONG automationRound(double v) {
    // The range is checked first because lround has no defined result for a value that does not
    // fit. So 2.5 gives 3, -2.5 gives -3, and NaN, infinity or 3000000000 gives 0.
    if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) return 0;
    return static_cast<LONG>(std::lround(v));
}

}  // namespace

// Needs just the registry; the program is not started until StartPresentationProgram.
CPPTAutomation::CPPTAutomation() { ReadInstalledVersion(); }

CPPTAutomation::~CPPTAutomation() { Reset(); }

// The order matters. The number of open presentations is read while the collection is still held,
// and Quit is sent only when it reads 0, so a program with documents open keeps running. The
// application goes after the objects obtained from it, and OleUninitialize comes last because no
// interface may be used after it. Without an application there is nothing to undo.
void CPPTAutomation::Reset() {
    if (!m_application) return;
    automationRelease(m_addIns);
    ReleasePresentationObjects();
    if (m_presentations) {
        LONG count = 0;
        GetLongByName(&count, "Count", m_presentations);
        automationRelease(m_presentations);
        if (count == 0) {
            DISPID id;
            if (GetDispId(m_application, "Quit", &id)) automationInvoke(m_application, id, DISPATCH_METHOD, nullptr, 0, nullptr);
        }
    }
    automationRelease(m_application);
    OleUninitialize();
}

// Takes the first run of digits in the key's default value, so "PowerPoint.Application.16" gives
// 16. The result is 0 when the key, its value or the digits are missing, and m_version is set to
// match on each path.
int CPPTAutomation::ReadInstalledVersion() {
    m_version = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    char value[257] = {};
    // One byte less than the buffer, which leaves room for the terminator written below; registry
    // strings need not be stored with one.
    DWORD size = 256;
    DWORD type = 0;
    LONG r = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return 0;
    value[size < 256 ? size : 256] = 0;
    const char* p = value;
    while (*p && (*p < '0' || *p > '9')) ++p;
    int version = 0;
    // A run too long for a version is no version.
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Tested before the multiplication, so the largest value that can form is 100000 * 10 + 9
        // = 1000009 and the int cannot overflow. For "1234567" the value is 123456 when the 7 is
        // reached, and the answer is 0.
        if (version > 100000) return m_version = 0;
        version = version * 10 + (*p - '0');
    }
    m_version = version;
    return m_version;
}

// Returns 0 on success, 4 when no version is registered, 1 when the program name has no class id,
// and 2 when the object cannot be created.
int CPPTAutomation::StartPresentationProgram() {
    if (ReadInstalledVersion() == 0) return 4;
    m_opensByAutomation = m_version >= 9 ? 1 : 0;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(u"PowerPoint.Application", &clsid))) return 1;
    // COM has to be initialised on this thread before an object can be created.
    OleInitialize(nullptr);
    void* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, &object)) || !object) return 2;
    // The earlier application is let go only once the new one is in hand, so a failed start does
    // not lose it.
    automationRelease(m_application);
    m_application = static_cast<IDispatch*>(object);
    DISPID id;
    if (GetDispId(m_application, "Visible", &id)) {
        VARIANT hidden;
        VariantInit(&hidden);
        hidden.vt = VT_BOOL;
        hidden.boolVal = 0;
        // The outcome is ignored on purpose of the return value: a program that refuses to be
        // hidden still counts as started.
        DispPut(hidden, id, m_application);
    }
    return 0;
}

// True means the member was found; m_presentations can still be null if reading it failed, which
// is why its users test the pointer. When the look-up fails, the old collection is kept.
bool CPPTAutomation::GetPresentations() {
    if (!m_application) return false;
    DISPID id;
    if (!GetDispId(m_application, "Presentations", &id)) return false;
    automationRelease(m_presentations);
    m_presentations = DispGetObject(id, m_application);
    return true;
}

bool CPPTAutomation::GetSlides() {
    // Dropped before any check, so a failure leaves no slides held instead of those of an earlier
    // presentation.
    ReleaseSlides();
    if (!m_presentation) return false;
    DISPID id;
    if (!GetDispId(m_presentation, "Slides", &id)) return false;
    m_slides = DispGetObject(id, m_presentation);
    return true;
}

int CPPTAutomation::GetSlidesCount() {
    LONG count = 0;
    if (!m_slides) return 0;
    GetLongByName(&count, "Count", m_slides);
    return count;
}

// Replaces the held slide range. The old one goes first, so after a failed call no range is held.
// The range fetched here is the one CallDuplicate works on.
bool CPPTAutomation::CallRange(int index) {
    ReleaseSlide();
    if (!m_slides) return false;
    VARIANT result;
    if (FAILED(automationCallIndex(m_slides, "Range", index, &result))) {
        VariantClear(&result);
        return false;
    }
    m_slideRange = automationTakeObject(result);
    return true;
}

// Goes from the innermost object outwards. The presentations collection and the application stay,
// since Reset still needs them to decide about Quit.
void CPPTAutomation::ReleasePresentationObjects() {
    automationRelease(m_slideRange);
    automationRelease(m_slides);
    automationRelease(m_presentation);
}

void CPPTAutomation::ReleaseSlide() { automationRelease(m_slideRange); }

void CPPTAutomation::ReleaseSlides() { automationRelease(m_slides); }

// There are three ways to a presentation. With useActive the active one is taken and the path is
// ignored. Otherwise one already open under the same full name is reused, unless closeFirst asks
// for it to be closed. Failing that, the file is opened from disk, read-only and without a window.
bool CPPTAutomation::OpenPresentation(const char* path, bool useActive, bool closeFirst) {
    if (useActive) {
        // A null application is caught by the name look-up and ends in false, with the held
        // presentation unchanged.
        IDispatch* active = GetObjectByName(m_application, "ActivePresentation");
        if (!active) return false;
        automationRelease(m_presentation);
        m_presentation = active;
        return true;
    }
    if (!m_presentations || !path) return false;
    std::u16string widePath = automationWide(path);
    LONG count = 0;
    GetLongByName(&count, "Count", m_presentations);
    // The collection counts from 1. Each item fetched is a reference of our own, released at the
    // end of the pass unless it becomes m_presentation.
    for (LONG i = 1; i <= count; ++i) {
        IDispatch* item = nullptr;
        if (!CallByNameWithIndex(m_presentations, static_cast<int>(i), "Item", &item) || !item) continue;
        BSTR fullName = automationString(item, "FullName");
        // The name is converted to ANSI to match the path's encoding, and the comparison ignores
        // case, so "C:\A.PPT" and "c:\a.ppt" are the same file.
        bool same = fullName && lstrcmpiA(automationAnsi(fullName).c_str(), path) == 0;
        SysFreeString(fullName);
        if (same && !closeFirst) {
            automationRelease(m_presentation);
            m_presentation = item;
            return true;
        }
        if (same) {
            DISPID close;
            if (GetDispId(item, "Close", &close)) automationInvoke(item, close, DISPATCH_METHOD, nullptr, 0, nullptr);
        }
        item->Release();
    }
    DISPID open;
    if (!GetDispId(m_presentations, "Open", &open)) return false;
    // Released before opening, so from here on a failure leaves no presentation held.
    automationRelease(m_presentation);
    VARIANT args[4];
    for (auto& a : args) VariantInit(&a);
    // Last first: WithWindow, Untitled, ReadOnly, FileName.
    args[0].vt = VT_BOOL;
    args[0].boolVal = 0;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an optional argument as left out,
    // so Untitled keeps its default.
    args[1].vt = VT_ERROR;
    args[1].scode = DISP_E_PARAMNOTFOUND;
    args[2].vt = VT_BOOL;
    args[2].boolVal = VARIANT_TRUE;
    args[3].vt = VT_BSTR;
    args[3].bstrVal = SysAllocStringLen(widePath.data(), static_cast<UINT>(widePath.size()));
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = automationInvoke(m_presentations, open, DISPATCH_METHOD, args, 4, &result);
    // The file name is the one argument that owns memory; Invoke does not take it over, so it is
    // freed on success and failure alike.
    VariantClear(&args[3]);
    if (FAILED(hr)) {
        VariantClear(&result);
        return false;
    }
    m_presentation = automationTakeObject(result);
    // A call that succeeds but answers no object is reported as a failure.
    return m_presentation != nullptr;
}

// Answers for the whole process, not for one instance.
bool CPPTAutomation::TransportLost() { return g_automationLost.load(); }
void CPPTAutomation::ClearTransportLost() { g_automationLost.store(false); }

// Judge by the result, not by the id: the id is zeroed first, and 0 is itself a valid id, that of
// an object's default member.
bool CPPTAutomation::GetDispId(IDispatch* object, const char* name, DISPID* id) {
    if (id) *id = 0;
    if (!object || !name || !id) return false;
    std::u16string wide = automationWide(name);
    // GetIDsOfNames wants a pointer to non-const text, hence the cast. The wide string has to
    // outlive the call.
    auto* names = const_cast<LPOLESTR>(wide.c_str());
    return SUCCEEDED(object->GetIDsOfNames(IID_NULL, &names, 1, kAutomationLocale, id));
}

// Null covers a null object, a failed read and an answer that is not an object. Otherwise the
// caller owns the reference.
IDispatch* CPPTAutomation::DispGetObject(DISPID id, IDispatch* object) {
    if (!object) return nullptr;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(automationInvoke(object, id, DISPATCH_PROPERTYGET, nullptr, 0, &v))) {
        VariantClear(&v);
        return nullptr;
    }
    return automationTakeObject(v);
}

bool CPPTAutomation::DispGetValue(VARIANT* out, DISPID id, IDispatch* object) {
    if (!object || !out) return false;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(automationInvoke(object, id, DISPATCH_PROPERTYGET, nullptr, 0, &v))) {
        VariantClear(&v);
        return false;
    }
    // The target's old content is cleared, so the caller must have initialised it. The copy then
    // takes over any string or object in v, which is why v is not cleared afterwards. On failure
    // the target is untouched.
    VariantClear(out);
    *out = v;
    return true;
}

// Accepts VT_I4 and nothing else: a VT_I2 or VT_BOOL answer gives false and 0, with no conversion
// tried.
bool CPPTAutomation::DispGetLong(LONG* out, DISPID id, IDispatch* object) {
    if (out) *out = 0;
    if (!object || !out) return false;
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(automationInvoke(object, id, DISPATCH_PROPERTYGET, nullptr, 0, &v)) && v.vt == VT_I4;
    if (ok) *out = v.lVal;
    VariantClear(&v);
    return ok;
}

// The counterpart for VT_R4. A VT_R8 answer is refused, not narrowed.
bool CPPTAutomation::DispGetFloat(float* out, DISPID id, IDispatch* object) {
    if (out) *out = 0.0f;
    if (!object || !out) return false;
    VARIANT v;
    VariantInit(&v);
    bool ok = SUCCEEDED(automationInvoke(object, id, DISPATCH_PROPERTYGET, nullptr, 0, &v)) && v.vt == VT_R4;
    if (ok) *out = v.fltVal;
    VariantClear(&v);
    return ok;
}

// The value is copied bit by bit because DISPPARAMS needs a non-const pointer. The caller still
// owns any string in it and clears it afterwards.
bool CPPTAutomation::DispPut(const VARIANT& value, DISPID id, IDispatch* object) {
    if (!object) return false;
    VARIANT arg = value;
    // Automation requires the new value of a property write to be passed as a named argument with
    // this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    return SUCCEEDED(object->Invoke(id, IID_NULL, kAutomationLocale, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                                    nullptr));
}

IDispatch* CPPTAutomation::GetObjectByName(IDispatch* object, const char* name) {
    DISPID id;
    if (!GetDispId(object, name, &id)) return nullptr;
    return DispGetObject(id, object);
}

// False covers both a missing member and an answer of another type; *out is 0 in either case.
bool CPPTAutomation::GetLongByName(LONG* out, const char* name, IDispatch* object) {
    if (out) *out = 0;
    DISPID id;
    if (!GetDispId(object, name, &id)) return false;
    return DispGetLong(out, id, object);
}

bool CPPTAutomation::CallByNameWithIndex(IDispatch* object, int index, const char* name, IDispatch** out) {
    if (out) *out = nullptr;
    if (!object || !out) return false;
    VARIANT result;
    if (FAILED(automationCallIndex(object, name, index, &result))) {
        // The helper initialises the result before its look-up, so clearing is valid even when the
        // name was unknown.
        VariantClear(&result);
        return false;
    }
    *out = automationTakeObject(result);
    return true;
}

bool CPPTAutomation::GetValueByName(VARIANT* out, const char* name, IDispatch* object) {
    if (!out) return false;
    // Cleared before the look-up, so a failure leaves the output empty. It must therefore come in
    // initialised.
    VariantClear(out);
    DISPID id;
    if (!GetDispId(object, name, &id)) return false;
    return DispGetValue(out, id, object);
}

// On success the string moves to the caller, who frees it. An answer that is not a BSTR is cleared
// and reported as false.
bool CPPTAutomation::CallTagsByIndex(IDispatch* object, DISPID id, int index, BSTR* out) {
    if (out) *out = nullptr;
    if (!object || !out) return false;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_INT;
    arg.intVal = index;
    VARIANT result;
    VariantInit(&result);
    if (FAILED(automationInvoke(object, id, DISPATCH_METHOD, &arg, 1, &result)) || result.vt != VT_BSTR) {
        VariantClear(&result);
        return false;
    }
    *out = result.bstrVal;
    return true;
}

bool CPPTAutomation::GetAnimValueByName(ImportedAnimValue* out, const char* name, IDispatch* object) {
    if (!out) return false;
    // Earlier text is overwritten without being freed, so pass a fresh record or one already
    // through FreeImportedAnimValue.
    out->type = kImportedValueNotSet;
    out->text = nullptr;
    DISPID id;
    if (!GetDispId(object, name, &id)) return false;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(automationInvoke(object, id, DISPATCH_PROPERTYGET, nullptr, 0, &v))) {
        VariantClear(&v);
        return false;
    }
    bool ok = true;
    switch (v.vt) {
    // An empty or null answer counts as no value: the result is false and the type stays not set.
    case VT_EMPTY:
    case VT_NULL:
        ok = false;
        break;
    case VT_I2:
        out->type = kImportedValueInt;
        out->integer = v.iVal;
        break;
    case VT_I4:
        out->type = kImportedValueInt;
        out->integer = v.lVal;
        break;
    case VT_UI1:
        out->type = kImportedValueInt;
        out->integer = v.bVal;
        break;
    case VT_R4:
        out->type = kImportedValueReal;
        out->real = v.fltVal;
        break;
    case VT_R8:
        out->type = kImportedValueReal;
        // The record holds a float, so a double loses precision here.
        out->real = static_cast<float>(v.dblVal);
        break;
    case VT_BSTR: {
        out->type = kImportedValueText;
        // Copied because the VariantClear below frees the BSTR. The copy is released later by
        // FreeImportedAnimValue.
        out->text = pd_strdup(automationAnsi(v.bstrVal).c_str());
        break;
    }
    case VT_BOOL:
        out->type = kImportedValueBool;
        // Automation's true is -1; it is stored as 1.
        out->boolean = v.boolVal ? 1 : 0;
        break;
    // Other types, arrays or objects for example, return true with the type still not set, so look
    // at the type as well as the result.
    default:
        break;
    }
    VariantClear(&v);
    return ok;
}

// Keeps at most size - 1 bytes and then ends the string: with size 260, a 300-byte text is cut to
// 259 bytes plus the terminator. Null text returns null and leaves the buffer as it was.
char* CPPTAutomation::WideToAnsi(BSTR text, char* out, int size) {
    if (!text || !out || size <= 0) return nullptr;
    std::string ansi = automationAnsi(text);
    size_t n = ansi.size() < static_cast<size_t>(size - 1) ? ansi.size() : static_cast<size_t>(size - 1);
    ansi.copy(out, n);
    out[n] = 0;
    return out;
}

bool CPPTAutomation::GetAddIns() {
    if (!m_application) return false;
    // The list is fetched once and kept until Reset, so repeated calls cost nothing.
    if (m_addIns) return true;
    m_addIns = GetObjectByName(m_application, "AddIns");
    return m_addIns != nullptr;
}

// The buffer must hold MAX_PATH bytes. True means the list could be fetched, not that the add-in
// was found; an empty string in the buffer means it was not, or that its path could not be read.
bool CPPTAutomation::FindAddInPath(char* out) {
    if (out) out[0] = 0;
    if (!out || !m_application) return false;
    // A separate reference, released at the end; m_addIns is neither used nor changed.
    IDispatch* addIns = GetObjectByName(m_application, "AddIns");
    if (!addIns) return false;
    LONG count = 0;
    GetLongByName(&count, "Count", addIns);
    for (LONG i = 1; i <= count; ++i) {
        IDispatch* addIn = nullptr;
        if (!CallByNameWithIndex(addIns, static_cast<int>(i), "Item", &addIn) || !addIn) continue;
        BSTR name = GetName(addIn);
        bool ours = name && lstrcmpiA(automationAnsi(name).c_str(), "orvanepd") == 0;
        SysFreeString(name);
        if (ours) {
            BSTR path = GetPath(addIn);
            WideToAnsi(path, out, MAX_PATH);
            SysFreeString(path);
            // The break skips the release at the foot of the loop, so the item is released here.
            addIn->Release();
            break;
        }
        addIn->Release();
    }
    addIns->Release();
    return true;
}

// The result is false only when the list cannot be had. An Add that fails, or an add-in that
// refuses a setting, still gives true.
bool CPPTAutomation::AddAddIn(const char* path) {
    if (!m_application) return false;
    IDispatch* addIns = GetObjectByName(m_application, "AddIns");
    if (!addIns) return false;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = automationBstr(path);
    IDispatch* addIn = nullptr;
    automationCallForObject(addIns, "Add", &arg, 1, &addIn);
    // The argument remains ours after the call. Clearing it frees the path string.
    VariantClear(&arg);
    if (addIn) {
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = 1;
        PutAutoLoad(addIn, on);
        PutLoaded(addIn, on);
        addIn->Release();
    }
    addIns->Release();
    Sleep(200);  // the program loads the add-in's form meanwhile
    return true;
}

void CPPTAutomation::CallRemove(IDispatch* addIns, int index) {
    VARIANT result;
    automationCallIndex(addIns, "Remove", index, &result);
    // The outcome of the removal is dropped, but whatever it answered still has to be released.
    VariantClear(&result);
}

bool CPPTAutomation::PutLoaded(IDispatch* addIn, const VARIANT& value) {
    DISPID id;
    return GetDispId(addIn, "Loaded", &id) && DispPut(value, id, addIn);
}

bool CPPTAutomation::PutAutoLoad(IDispatch* addIn, const VARIANT& value) {
    DISPID id;
    return GetDispId(addIn, "AutoLoad", &id) && DispPut(value, id, addIn);
}

// Like the other users of automationObject, this can return true with a null *out.
bool CPPTAutomation::GetLanguageSettings(IDispatch** out) { return automationObject(m_application, "LanguageSettings", out); }

bool CPPTAutomation::GetMasterByName(const char* name, IDispatch** out) { return automationObject(m_presentation, name, out); }

bool CPPTAutomation::GetSlideShowSettings(IDispatch** out) {
    return automationObject(m_presentation, "SlideShowSettings", out);
}

// Both a missing presentation and a missing member give -999, while a read that fails gives 0.
LONG CPPTAutomation::PresentationHasTitleMaster() { return automationLong(m_presentation, "HasTitleMaster", -999, -999); }

// A missing presentation or member gives 1, but a member that cannot be read gives 0.
LONG CPPTAutomation::GetDisplayComments() {
    DISPID id;
    if (!m_presentation || !GetDispId(m_presentation, "DisplayComments", &id)) return 1;
    LONG value = 0;
    DispGetLong(&value, id, m_presentation);
    return value;
}

namespace {
// The member's value, or `otherwise` when the object, the member or its value is missing.
LONG automationLongOr(IDispatch* object, const char* name, LONG otherwise) {
    DISPID id;
    LONG value = otherwise;
    // DispGetLong zeroes the value when it fails, so the fallback has to be returned explicitly.
    if (!object || !CPPTAutomation::GetDispId(object, name, &id) || !CPPTAutomation::DispGetLong(&value, id, object))
        return otherwise;
    return value;
}
}  // namespace

// Slides are numbered from 1 unless the presentation says otherwise.
LONG CPPTAutomation::GetPageSetupFirstSlideNumber() {
    // Null when there is no presentation or no such member; automationLongOr then answers 1.
    IDispatch* setup = GetObjectByName(m_presentation, "PageSetup");
    const LONG value = automationLongOr(setup, "FirstSlideNumber", 1);
    if (setup) setup->Release();
    return value;
}

// A show runs with its animations unless the presentation says otherwise.
LONG CPPTAutomation::GetShowWithAnimation() {
    IDispatch* settings = nullptr;
    // The result can be ignored: on failure the pointer stays null, and null leads to the default
    // of 1.
    GetSlideShowSettings(&settings);
    const LONG value = automationLongOr(settings, "ShowWithAnimation", 1);
    if (settings) settings->Release();
    return value;
}

// Hands the range to the caller and leaves m_slideRange alone, unlike CallRange.
bool CPPTAutomation::CallRange2(int index, IDispatch** out) { return CallByNameWithIndex(m_slides, index, "Range", out); }

bool CPPTAutomation::CallDuplicate(IDispatch** out) { return automationCallForObject(m_slideRange, "Duplicate", nullptr, 0, out); }

bool CPPTAutomation::CallDuplicate2(IDispatch* object, IDispatch** out) {
    return automationCallForObject(object, "Duplicate", nullptr, 0, out);
}

// The macros from here on each turn one list entry into one member function that forwards to a
// helper above. They differ in the helper and in the fallback values, so the helper's rules on
// null objects and missing members hold for the generated functions too.
#define PD_PPT_DEFINE_LONG(fn, member, missing, null) \
    LONG CPPTAutomation::fn(IDispatch* object) { return automationLong(object, member, missing, null); }
#define PD_PPT_DEFINE_FLOAT(fn, member) \
    float CPPTAutomation::fn(IDispatch* object) { return automationFloat(object, member); }
#define PD_PPT_DEFINE_STRING(fn, member) \
    BSTR CPPTAutomation::fn(IDispatch* object) { return automationString(object, member); }
#define PD_PPT_DEFINE_OBJECT(fn, member) \
    bool CPPTAutomation::fn(IDispatch* object, IDispatch** out) { return automationObject(object, member, out); }
// The generated function takes the index before the collection; the helper takes them the other
// way round.
#define PD_PPT_DEFINE_INDEX(fn, member)                                              \
    bool CPPTAutomation::fn(int index, IDispatch* collection, IDispatch** out) {     \
        return CallByNameWithIndex(collection, index, member, out);                  \
    }
#define PD_PPT_DEFINE_FLOAT_PUT(fn, member) \
    bool CPPTAutomation::fn(IDispatch* object, float value) { return automationPutScalar(object, member, VT_R4, 0, value); }
#define PD_PPT_DEFINE_LONG_PUT(fn, member) \
    bool CPPTAutomation::fn(IDispatch* object, LONG value) { return automationPutScalar(object, member, VT_I4, value, 0); }
// Any nonzero value is written as 1, so callers may pass -1 or 1 for true.
#define PD_PPT_DEFINE_BOOL_PUT(fn, member)                                               \
    bool CPPTAutomation::fn(IDispatch* object, LONG value) {                             \
        return automationPutScalar(object, member, VT_BOOL, value ? 1 : 0, 0);          \
    }
// The answer is cleared whatever the outcome, which works because automationCallPlain initialises
// it before the name look-up.
#define PD_PPT_DEFINE_PLAIN(fn, member)                      \
    bool CPPTAutomation::fn(IDispatch* object) {             \
        if (!object) return false;                           \
        VARIANT result;                                      \
        HRESULT hr = automationCallPlain(object, member, &result); \
        VariantClear(&result);                               \
        return SUCCEEDED(hr);                                \
    }
// Each list expands the macro it is given once per entry, so a new member is added in the list and
// not here.
PD_PPT_LONG_READS(PD_PPT_DEFINE_LONG)
PD_PPT_FLOAT_READS(PD_PPT_DEFINE_FLOAT)
PD_PPT_STRING_READS(PD_PPT_DEFINE_STRING)
PD_PPT_OBJECT_READS(PD_PPT_DEFINE_OBJECT)
PD_PPT_INDEX_CALLS(PD_PPT_DEFINE_INDEX)
PD_PPT_FLOAT_WRITES(PD_PPT_DEFINE_FLOAT_PUT)
PD_PPT_LONG_WRITES(PD_PPT_DEFINE_LONG_PUT)
PD_PPT_BOOL_WRITES(PD_PPT_DEFINE_BOOL_PUT)
PD_PPT_PLAIN_CALLS(PD_PPT_DEFINE_PLAIN)

LONG CPPTAutomation::GetBuildByLevelEffect(IDispatch* object) {
    // All failures, a null object included, give -1, so 0 is a value that was really read.
    DISPID id;
    LONG value = 0;
    if (!GetDispId(object, "BuildByLevelEffect", &id) || !DispGetLong(&value, id, object)) return -1;
    return value;
}

// LanguageID is a property with a parameter, so the entry number travels as an argument of a
// property read. The answer is unpacked here because DispGetLong would accept VT_I4 alone.
LONG CPPTAutomation::GetLanguageSettingsLanguageID(IDispatch* settings) {
    constexpr SHORT kUserInterfaceEntry = 2;
    DISPID id;
    if (!GetDispId(settings, "LanguageID", &id)) return 0;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I2;
    arg.iVal = kUserInterfaceEntry;
    VARIANT v;
    VariantInit(&v);
    LONG value = 0;
    if (SUCCEEDED(automationInvoke(settings, id, DISPATCH_PROPERTYGET, &arg, 1, &v))) {
        // The number whatever its width; anything else is no language.
        switch (v.vt) {
        case VT_UI1: value = v.bVal; break;
        case VT_I2: value = v.iVal; break;
        case VT_I4: value = v.lVal; break;
        case VT_INT: value = v.intVal; break;
        default: break;
        }
    }
    VariantClear(&v);
    return value;
}

LONG CPPTAutomation::GetTagsCount(IDispatch* tags) {
    LONG value = 0;
    return GetLongByName(&value, "Count", tags) ? value : 0;
}

// The value goes out as given, so -1 stays -1, where the generated boolean writers would turn it
// into 1.
bool CPPTAutomation::PutExit(IDispatch* effect, SHORT value) { return automationPutScalar(effect, "Exit", VT_BOOL, value, 0); }

bool CPPTAutomation::GetColorByName(IDispatch* object, const char* name, IDispatch** out) {
    return automationObject(object, name, out);
}

bool CPPTAutomation::GetHeaderFooterItem(IDispatch* headersFooters, const char* name, IDispatch** out) {
    return automationObject(headersFooters, name, out);
}

// Reads a property that takes an index. A null collection gives 0; a missing member, a failed read
// or an answer other than VT_R4 gives -999.
float CPPTAutomation::GetAdjustmentsItem(IDispatch* adjustments, int index) {
    if (!adjustments) return 0.0f;
    DISPID id;
    if (!GetDispId(adjustments, "Item", &id)) return -999.0f;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = index;
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = automationInvoke(adjustments, id, DISPATCH_PROPERTYGET, &arg, 1, &v);
    float value = -999.0f;
    if (SUCCEEDED(hr) && v.vt == VT_R4) value = v.fltVal;
    VariantClear(&v);
    return value;
}

bool CPPTAutomation::CallTextRangeByName(IDispatch* range, const char* name, int start, int length, IDispatch** out) {
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // Last first: Length, Start.
    args[0].vt = VT_I2;
    // Start and length are sent as 16-bit numbers, so both must be at most 32767.
    args[0].iVal = static_cast<SHORT>(length);
    args[1].vt = VT_I2;
    args[1].iVal = static_cast<SHORT>(start);
    return automationCallForObject(range, name, args, 2, out);
}

bool CPPTAutomation::CallExport(IDispatch* shape, LONG mode, SHORT scaleWidth, SHORT scaleHeight, LONG filter,
                                const char* path) {
    DISPID id;
    if (!GetDispId(shape, "Export", &id)) return false;
    VARIANT args[5];
    for (auto& a : args) VariantInit(&a);
    // Last first: mode, scale height, scale width, filter, path.
    args[0].vt = VT_I4;
    args[0].lVal = mode;
    args[1].vt = VT_I2;
    args[1].iVal = scaleHeight;
    args[2].vt = VT_I2;
    args[2].iVal = scaleWidth;
    args[3].vt = VT_I4;
    args[3].lVal = filter;
    args[4].vt = VT_BSTR;
    args[4].bstrVal = automationBstr(path);
    // No result is asked for, so the path is the one thing left to free.
    HRESULT hr = automationInvoke(shape, id, DISPATCH_METHOD, args, 5, nullptr);
    VariantClear(&args[4]);
    return SUCCEEDED(hr);
}

bool CPPTAutomation::CallExport2(IDispatch* object, SHORT scaleWidth, SHORT scaleHeight, const char* filter,
                                 const char* path) {
    DISPID id;
    if (!GetDispId(object, "Export", &id)) return false;
    VARIANT args[4];
    for (auto& a : args) VariantInit(&a);
    // Last first again: scale height, scale width, filter, path. There is no mode here, and the
    // filter is a text where CallExport takes a number.
    args[0].vt = VT_I2;
    args[0].iVal = scaleHeight;
    args[1].vt = VT_I2;
    args[1].iVal = scaleWidth;
    args[2].vt = VT_BSTR;
    args[2].bstrVal = automationBstr(filter);
    args[3].vt = VT_BSTR;
    args[3].bstrVal = automationBstr(path);
    HRESULT hr = automationInvoke(object, id, DISPATCH_METHOD, args, 4, nullptr);
    // Both strings were allocated for this call and are freed whether or not it succeeded.
    VariantClear(&args[2]);
    VariantClear(&args[3]);
    return SUCCEEDED(hr);
}

namespace {
// Shared by height and width, which differ only in the member name. The arguments are plain
// numbers, so nothing has to be cleared after the call.
bool automationScale(IDispatch* shape, const char* name, float factor, LONG relativeToOriginal) {
    DISPID id;
    if (!CPPTAutomation::GetDispId(shape, name, &id)) return false;
    VARIANT args[3];
    for (auto& a : args) VariantInit(&a);
    // Last first: scale from the top left corner, relative to original, factor.
    args[0].vt = VT_I4;
    args[0].lVal = 0;
    args[1].vt = VT_I4;
    args[1].lVal = relativeToOriginal;
    args[2].vt = VT_R4;
    args[2].fltVal = factor;
    return SUCCEEDED(automationInvoke(shape, id, DISPATCH_METHOD, args, 3, nullptr));
}
}  // namespace

bool CPPTAutomation::CallScaleHeight(IDispatch* shape, float factor, LONG relativeToOriginal) {
    return automationScale(shape, "ScaleHeight", factor, relativeToOriginal);
}

bool CPPTAutomation::CallScaleWidth(IDispatch* shape, float factor, LONG relativeToOriginal) {
    return automationScale(shape, "ScaleWidth", factor, relativeToOriginal);
}

// The angle is written unchanged, with no wrapping into 0 to 360: 450 goes out as 450.
bool CPPTAutomation::PutRotationAsRead(IDispatch* shape, float degrees) {
    DISPID id = 0;
    if (!GetDispId(shape, "Rotation", &id)) return false;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = degrees;
    return DispPut(value, id, shape);
}

// The shape goes to the clipboard and replaces what was there.
bool CPPTAutomation::CallCopy(IDispatch* shape) {
    DISPID id;
    if (!GetDispId(shape, "Copy", &id)) return false;
    return SUCCEEDED(automationInvoke(shape, id, DISPATCH_METHOD, nullptr, 0, nullptr));
}

// Made also when the look-up failed: the call then goes to dispatch id 0, as the look-up left it.
bool CPPTAutomation::CallCopy2(IDispatch* shape) {
    // Needed here because the look-up's result is not tested, and the invoke would dereference a
    // null object.
    if (!shape) return false;
    DISPID id;
    GetDispId(shape, "Copy", &id);
    return SUCCEEDED(automationInvoke(shape, id, DISPATCH_METHOD, nullptr, 0, nullptr));
}

bool CPPTAutomation::CallUngroup(IDispatch* shape, IDispatch** out) {
    return automationCallForObject(shape, "Ungroup", nullptr, 0, out);
}

bool CPPTAutomation::CallRegroup(IDispatch* shape, IDispatch** out) {
    return automationCallForObject(shape, "Regroup", nullptr, 0, out);
}

// Name and Value share CallTagsByIndex and differ in the id. The output is cleared first, so it is
// null even when the look-up fails.
bool CPPTAutomation::CallTagsName(IDispatch* tags, int index, BSTR* out) {
    if (out) *out = nullptr;
    DISPID id;
    return GetDispId(tags, "Name", &id) && CallTagsByIndex(tags, id, index, out);
}

bool CPPTAutomation::CallTagsValue(IDispatch* tags, int index, BSTR* out) {
    if (out) *out = nullptr;
    DISPID id;
    return GetDispId(tags, "Value", &id) && CallTagsByIndex(tags, id, index, out);
}

// Stricter than automationObject: true is returned only with an object in hand.
bool CPPTAutomation::GetShapes(IDispatch* object, IDispatch** out) {
    if (out) *out = nullptr;
    DISPID id;
    if (!out || !GetDispId(object, "Shapes", &id)) return false;
    *out = DispGetObject(id, object);
    return *out != nullptr;
}

LONG CPPTAutomation::GetShapesCount(IDispatch* shapes) { return automationLong(shapes, "Count", 0, 0); }

bool CPPTAutomation::CallShapesItem(int index, IDispatch* shapes, IDispatch** out) {
    return CallByNameWithIndex(shapes, index, "Item", out);
}

bool CPPTAutomation::GetTextFrame(IDispatch* shape, IDispatch** out) { return automationObject(shape, "TextFrame", out); }

bool CPPTAutomation::GetTextRange(IDispatch* frame, IDispatch** out) { return automationObject(frame, "TextRange", out); }

BSTR CPPTAutomation::GetText(IDispatch* range) { return automationString(range, "Text"); }

BSTR CPPTAutomation::GetName(IDispatch* shape) { return automationString(shape, "Name"); }

// The fallbacks tell two cases apart: -1 when the object has no such member, 0 when the object is
// null. A failed read also gives 0.
LONG CPPTAutomation::GetType(IDispatch* object) { return automationLong(object, "Type", -1, 0); }

// Here a null object gives -2, and a missing member gives 0.
LONG CPPTAutomation::GetAutoShapeType(IDispatch* shape) { return automationLong(shape, "AutoShapeType", 0, -2); }

LONG CPPTAutomation::GetHasTextFrame(IDispatch* shape) { return automationLong(shape, "HasTextFrame", 0, 0); }

// A missing member gives -999 and a null object -2, so neither is mistaken for the 0 of a failed
// read.
LONG CPPTAutomation::GetAction(IDispatch* setting) { return automationLong(setting, "Action", -999, -2); }

// These four share automationFloat's fallbacks: 0 for a null object or failed read, -1 for a
// missing member.
float CPPTAutomation::GetLeft(IDispatch* shape) { return automationFloat(shape, "Left"); }
float CPPTAutomation::GetTop(IDispatch* shape) { return automationFloat(shape, "Top"); }
float CPPTAutomation::GetWidth(IDispatch* shape) { return automationFloat(shape, "Width"); }
float CPPTAutomation::GetHeight(IDispatch* shape) { return automationFloat(shape, "Height"); }

bool CPPTAutomation::PutColorType(IDispatch* pictureFormat, LONG value) {
    DISPID id;
    if (!GetDispId(pictureFormat, "ColorType", &id)) return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    // Values outside 1 to 4 are replaced by 1: 3 is written as 3, while 0 or 7 becomes 1.
    v.lVal = value >= 1 && value <= 4 ? value : 1;
    return DispPut(v, id, pictureFormat);
}

// The point is written only when both coordinates were read, so on failure the output keeps its
// old content.
bool CPPTAutomation::GetNodePoints(PDNodePoint* out, IDispatch* node) {
    if (!out || !node) return false;
    DISPID id;
    if (!GetDispId(node, "Points", &id)) return false;
    VARIANT v;
    VariantInit(&v);
    if (FAILED(automationInvoke(node, id, DISPATCH_PROPERTYGET, nullptr, 0, &v))) {
        VariantClear(&v);
        return false;
    }
    // Fewer than two values give no point.
    bool ok = false;
    if ((v.vt & VT_ARRAY) && v.parray && v.parray->rgsabound[0].cElements >= 2) {
        double xy[2] = {0, 0};
        ok = true;
        for (LONG k = 0; k < 2 && ok; ++k) {
            // Indexes start at the array's own lower bound: with a bound of 1 the elements read
            // are 1 and 2, with 0 they are 0 and 1.
            LONG at = v.parray->rgsabound[0].lLbound + k;
            if (v.parray->vt == VT_R4) {
                // SafeArrayGetElement writes an element in its own size, so a float needs a float
                // to land in before it is widened.
                float f = 0;
                ok = SUCCEEDED(SafeArrayGetElement(v.parray, &at, &f));
                xy[k] = f;
            } else if (v.parray->vt == VT_R8) {
                ok = SUCCEEDED(SafeArrayGetElement(v.parray, &at, &xy[k]));
            } else {
                ok = false;
            }
        }
        if (ok) {
            // Coordinates are rounded to whole numbers, so 12.5 becomes 13 and -12.5 becomes -13.
            out->x = automationRound(xy[0]);
            out->y = automationRound(xy[1]);
        }
    }
    // Frees the array as well, so the coordinates have to be taken out before this.
    VariantClear(&v);
    return ok;
}

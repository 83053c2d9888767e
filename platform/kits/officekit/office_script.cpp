/*
 * Answers late-bound automation calls from a table of named members and records each call that
 * reaches a known member. The setters create or change members through member(), GetIDsOfNames
 * turns a name into its position plus one, and Invoke uses that number to find the member again.
 * Since members are appended and not removed, an id stays valid for the object's life. Invoke
 * works in a fixed order: it logs the call, runs the hook, then fails, stores or answers. The
 * object owns a copy or a reference of every value, item and logged argument until its destructor.
 */
#include "office_script.h"

#include <strings.h>

OfficeScriptObject::~OfficeScriptObject() {
    // VariantClear frees strings and releases objects held in values, while the item pointers are
    // raw and need their own Release.
    for (auto& m : m_members) {
        VariantClear(&m.value);
        for (IDispatch* item : m.items)
            if (item) item->Release();
    }
    for (auto& c : m_calls)
        for (auto& a : c.args) VariantClear(&a);
}

// Finds a member without regard to case or appends an empty one. The reference lasts only until
// the next member is added, since the vector may move its elements.
OfficeScriptObject::Member& OfficeScriptObject::member(const char* name) {
    for (auto& m : m_members)
        if (strcasecmp(m.name.c_str(), name) == 0) return m;
    m_members.emplace_back();
    m_members.back().name = name;
    VariantInit(&m_members.back().value);
    return m_members.back();
}

void OfficeScriptObject::Set(const char* name, const VARIANT& value) { VariantCopy(&member(name).value, &value); }

void OfficeScriptObject::SetLong(const char* name, LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    Set(name, v);
}

void OfficeScriptObject::SetFloat(const char* name, float value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = value;
    Set(name, v);
}

void OfficeScriptObject::SetText(const char* name, const char16_t* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    Set(name, v);
    // Set stored its own copy of the string, so this one has to be freed here.
    VariantClear(&v);
}

void OfficeScriptObject::SetObject(const char* name, IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    // The pointer is only borrowed for the copy. Clearing `v` afterwards would release a reference
    // that belongs to the caller.
    v.pdispVal = object;
    Set(name, v);  // the copy takes the reference
}

void OfficeScriptObject::SetItems(const char* name, const std::vector<IDispatch*>& items) {
    Member& m = member(name);
    for (IDispatch* item : m.items)
        if (item) item->Release();
    m.items = items;
    for (IDispatch* item : m.items)
        if (item) item->AddRef();
    m.hasItems = true;
}

void OfficeScriptObject::SetFailing(const char* name) { member(name).failing = true; }

const OfficeScriptObject::Call* OfficeScriptObject::LastCall(const char* name) const {
    // Counts down from the newest call. The test comes before the decrement, so an empty log ends
    // the loop at once and the unsigned index does not wrap.
    for (size_t i = m_calls.size(); i-- > 0;)
        if (strcasecmp(m_calls[i].name.c_str(), name) == 0) return &m_calls[i];
    return nullptr;
}

HRESULT STDMETHODCALLTYPE OfficeScriptObject::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                             DISPID* rgDispId) {
    if (!rgszNames || !rgDispId) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < cNames; ++i) {
        // An unknown name does not end the loop: the remaining names still get their ids, and the
        // result reports that at least one was missing.
        rgDispId[i] = DISPID_UNKNOWN;
        std::string name;
        for (const OLECHAR* p = rgszNames[i]; p && *p && name.size() < 256; ++p)
            name.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
        for (size_t k = 0; k < m_members.size(); ++k)
            if (strcasecmp(m_members[k].name.c_str(), name.c_str()) == 0) rgDispId[i] = static_cast<DISPID>(k + 1);
        if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE OfficeScriptObject::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                                      DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                                                      UINT*) {
    // Ids start at 1. A call with an id out of range is refused before it is logged, whereas a
    // call of a failing member is logged.
    if (dispIdMember < 1 || static_cast<size_t>(dispIdMember) > m_members.size()) return DISP_E_MEMBERNOTFOUND;
    UINT count = pDispParams ? pDispParams->cArgs : 0;
    if (count && !pDispParams->rgvarg) return E_INVALIDARG;
    Member& m = m_members[static_cast<size_t>(dispIdMember) - 1];
    Call call{m.name, wFlags, {}};
    for (UINT k = 0; k < count; ++k) {
        VARIANT copy;
        VariantInit(&copy);
        // DISPPARAMS holds arguments last first, so with three of them the first is rgvarg[2]. The
        // log turns them round.
        VariantCopy(&copy, &pDispParams->rgvarg[count - 1 - k]);
        // The vector takes over what `copy` holds, which is why it is not cleared here; the
        // destructor does that.
        call.args.push_back(copy);
    }
    m_calls.push_back(std::move(call));
    if (m_hook) m_hook(m_hookContext, m_calls.back().name.c_str(), wFlags);
    // Members may be added while this one is used: work on the index, not the reference.
    size_t at = static_cast<size_t>(dispIdMember) - 1;
    if (m_members[at].failing) return DISP_E_EXCEPTION;
    if (wFlags & DISPATCH_PROPERTYPUT) {
        if (count != 1) return DISP_E_BADPARAMCOUNT;
        // With exactly one argument the order does not matter, and entry 0 is the new value.
        VariantCopy(&m_members[at].value, &pDispParams->rgvarg[0]);
        return S_OK;
    }
    // The result is initialised and not cleared, because a caller may pass memory that holds no
    // valid VARIANT yet.
    if (pVarResult) VariantInit(pVarResult);
    const VARIANT* first = count >= 1 ? &pDispParams->rgvarg[count - 1] : nullptr;
    // An argument of another type counts as index 0, which a member with items refuses as a bad
    // index.
    LONG index = !first                 ? 0
                 : first->vt == VT_I4   ? first->lVal
                 : first->vt == VT_I2   ? first->iVal
                 : first->vt == VT_INT  ? first->intVal
                                        : 0;
    // No index, or -1, asks for the whole collection: its value when one is set.
    bool whole = (!first || index == -1) && m_members[at].value.vt != VT_EMPTY;
    if (m_members[at].hasItems && !whole) {
        if (count < 1) return DISP_E_BADPARAMCOUNT;
        // With three items, index 3 picks items[2] and index 4 fails. An index of -1 also ends
        // here when no value was set for the whole collection.
        if (index < 1 || static_cast<size_t>(index) > m_members[at].items.size()) return DISP_E_BADINDEX;
        IDispatch* item = m_members[at].items[static_cast<size_t>(index) - 1];
        // A null item succeeds with an empty result. For a real one the caller gets a reference of
        // its own.
        if (pVarResult && item) {
            item->AddRef();
            pVarResult->vt = VT_DISPATCH;
            pVarResult->pdispVal = item;
        }
        return S_OK;
    }
    if (pVarResult) return VariantCopy(pVarResult, &m_members[at].value);
    return S_OK;
}

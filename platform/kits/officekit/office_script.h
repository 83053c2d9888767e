#pragma once
// A scripted automation object in memory: members are set by the test or fuzzer that builds the
// tree, and every call is logged with copies of its arguments.
#include <string>
#include <vector>

#include "win32/com.h"

class OfficeScriptObject final : public PDDispatchBase {
public:
    struct Call {
        std::string name;
        WORD flags;
        std::vector<VARIANT> args;  // in the caller's order
    };

    static OfficeScriptObject* Create() { return new OfficeScriptObject(); }

    // A property read answers a copy of `value`; a method call without items answers it too.
    void Set(const char* name, const VARIANT& value);
    void SetLong(const char* name, LONG value);
    void SetFloat(const char* name, float value);
    void SetText(const char* name, const char16_t* value);
    void SetObject(const char* name, IDispatch* object);  // takes its own reference
    // A method whose first argument, an index from 1, picks one of `items`; without an
    // argument or with -1 it answers the member's value when one is set (the whole collection).
    void SetItems(const char* name, const std::vector<IDispatch*>& items);
    // The member is there, but every call of it fails.
    void SetFailing(const char* name);

    // Called on every call, after it is logged and before it is answered; it may throw, as a
    // failing program would make its caller do.
    using Hook = void (*)(void* context, const char* name, WORD flags);
    void SetHook(Hook hook, void* context) {
        m_hook = hook;
        m_hookContext = context;
    }

    const std::vector<Call>& Calls() const { return m_calls; }
    // The arguments of the last call of `name`, or null.
    const Call* LastCall(const char* name) const;

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;

protected:
    ~OfficeScriptObject() override;

private:
    struct Member {
        std::string name;
        VARIANT value;
        std::vector<IDispatch*> items;
        bool hasItems = false;
        bool failing = false;
    };
    OfficeScriptObject() = default;
    Member& member(const char* name);

    std::vector<Member> m_members;
    std::vector<Call> m_calls;
    Hook m_hook = nullptr;
    void* m_hookContext = nullptr;
};

// The quick-start placeholder and its items: the records that name a control's class and
// parameter texts, and the controls made from them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "object_types.h"
#include "page_object.h"

class CPDQsControl;
class CPDQsControlSite;
class CPDQsPlaceholder;

inline constexpr char kPDQsRunBegin[] = "%ORVQS_RUN_BGN%";
inline constexpr char kPDQsRunSeparator[] = "%ORVQS_RUN_SPR%";
inline constexpr char kPDQsRunEnd[] = "%ORVQS_RUN_END%";
// The list's count is a byte.
inline constexpr size_t kPDQsMaxParameters = 255;

using CPDQsParameterList = std::vector<std::string>;

// Splits a parameter text; false (and an empty list) without the start marker, or when the
// text ends before the end marker.
bool ParseQsParameterList(const char* text, CPDQsParameterList& out);

class CPDQsItem : public CPDObject {
public:
    explicit CPDQsItem(CPDQsPlaceholder* owner = nullptr);
    ~CPDQsItem() override;
    CPDQsItem(const CPDQsItem&) = delete;
    CPDQsItem& operator=(const CPDQsItem&) = delete;

    int GetDataSize() override { return 8; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive&) override { return false; }
    bool WriteEarly(CPDArchive&) override { return false; }
    bool IsEqual(const CPDObject*) override { return false; }

    void SetKeys(DWORD classNameKey, DWORD parameterKey) {
        m_classNameKey = classNameKey;
        m_parameterKey = parameterKey;
    }
    DWORD GetClassNameKey() const { return m_classNameKey; }
    DWORD GetParameterKey() const { return m_parameterKey; }
    void SetOwner(CPDQsPlaceholder* owner) { m_owner = owner; }

    bool LoadClassName();
    bool LoadParameters();
    // False when a text is missing; true for a class without a control.
    bool CreateControl();
    // Makes the control of a class from its name and parameter text directly.
    bool CreateControlFrom(const char* className, const char* parameterText);

    const char* GetClassName() const { return m_className.empty() ? nullptr : m_className.c_str(); }
    const CPDQsParameterList& GetParameters() const { return m_parameters; }
    CPDQsControl* GetControl() const { return m_control.get(); }

    bool SetControlProperty(const char* controlId, int option, DWORD_PTR value);
    bool GetControlProperty(const char* controlId, int option, DWORD_PTR* out);
    bool ForwardMouse(int event, DWORD_PTR second, int kind);
    bool SetControlAppearance(int kind, const BYTE* data, DWORD value);
    bool IsButton() const;
    const char* GetButtonText() const;
    bool Notify(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra);

private:
    bool LoadText(DWORD key, std::string& out);
    bool MakeControl();

    DWORD m_classNameKey = 0;
    DWORD m_parameterKey = 0;
    std::string m_className;
    CPDQsParameterList m_parameters;
    CPDQsPlaceholder* m_owner;
    std::unique_ptr<CPDQsControl> m_control;
};

class CPDQsPlaceholder : public CPDObject {
public:
    CPDQsPlaceholder();
    ~CPDQsPlaceholder() override;
    CPDQsPlaceholder(const CPDQsPlaceholder&) = delete;
    CPDQsPlaceholder& operator=(const CPDQsPlaceholder&) = delete;

    int GetDataSize() override { return static_cast<int>(m_items.size()) * 8 + 4; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive&) override { return false; }
    bool WriteEarly(CPDArchive&) override { return false; }
    bool IsEqual(const CPDObject*) override { return false; }

    // Takes the item; false (item not taken) when the list cannot grow.
    bool AddItem(CPDQsItem* item);
    size_t GetItemCount() const { return m_items.size(); }
    CPDQsItem* GetItem(size_t i) const { return i < m_items.size() ? m_items[i].get() : nullptr; }
    BYTE GetStoredCount() const { return m_storedCount; }
    void SetStoredCount(BYTE count) { m_storedCount = count; }
    void SetSite(CPDQsControlSite* site) { m_site = site; }
    CPDQsControlSite* GetSite() const { return m_site; }

    void CreateControls();
    bool SetControlProperty(const char* controlId, int option, DWORD_PTR value);
    bool GetControlProperty(const char* controlId, int option, DWORD_PTR* out);
    bool ForwardMouse(int event, DWORD_PTR second, int kind);
    bool SetAppearance(int kind, const BYTE* data, DWORD value);
    bool HasButton() const;
    const char* GetButtonText() const;
    bool Notify(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra);

private:
    std::vector<std::unique_ptr<CPDQsItem>> m_items;
    BYTE m_storedCount = 0;
    CPDQsControlSite* m_site = nullptr;
};

// The page's entries; false (or null) without a placeholder.
bool ForwardQsMouseEvent(CPDQsPlaceholder* placeholder, int event, DWORD_PTR second, int kind);
bool QsHasButton(CPDQsPlaceholder* placeholder);
const char* QsGetButtonText(CPDQsPlaceholder* placeholder);

// The annotation tool set: the tools it owns in the order they were added, the current one,
// and the drawing settings every tool uses.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "../model/ptr_array.h"
#include "../model/resource_module.h"

inline constexpr int kDvNoTool = -1;
inline constexpr int kDvDefaultPenWidth = 28;
inline constexpr COLORREF kDvDefaultToolColor = 255;
// The text tool's type.
inline constexpr int kDvTextToolType = 3;
// The text font's height in twips.
inline constexpr LONG kDvDefaultTextHeight = -320;

class CDvToolSet;
class CDvViewToolSite;

// What a view asks of an annotation tool: its messages through the view's tool site, and
// ending what it is doing. The base tool takes no message.
class CDvTool {
public:
    explicit CDvTool(int type = kDvNoTool, UINT cursorId = 0) : m_toolType(type), m_cursorId(cursorId) {}
    virtual ~CDvTool() = default;
    CDvTool(const CDvTool&) = delete;
    CDvTool& operator=(const CDvTool&) = delete;
    // The tool's message slot; handled says whether the view is to do nothing more with it.
    virtual LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                                  BOOL* handled) {
        (void)site, (void)message, (void)wParam, (void)lParam;
        *handled = FALSE;
        return 0;
    }
    virtual void Deactivate() {}
    // Draws what the tool shows over the page into a view's DC that has the view's mapping;
    // only the text tool shows anything there.
    virtual void DrawInto(HDC dc) { (void)dc; }
    // The tool's cursor, loaded on first use; null when the resources have none.
    HCURSOR GetCursor() {
        if (!m_cursorLoaded && m_cursorId) {
            m_cursor = PDResource::LoadCursor(m_cursorId);
            m_cursorLoaded = true;
        }
        return m_cursor;
    }

    CDvToolSet* m_toolSet = nullptr;
    int m_toolType;

private:
    UINT m_cursorId;
    HCURSOR m_cursor = nullptr;
    bool m_cursorLoaded = false;
};

// The tools of one type, in the order of the set.
class CDvToolArray : public CPDArrayOf<CDvTool*> {};

// The standard tool of a type as the application creates it (the base tool for a type
// without behaviour of its own).
CDvTool* CDvCreateTool(int type);

class CDvToolSet {
public:
    CDvToolSet() { DefaultTextFont(m_textFont); }
    ~CDvToolSet() {
        for (int i = 0; i < m_tools.GetSize(); ++i) {
            delete m_tools[i];
        }
        m_tools.RemoveAll();
    }
    CDvToolSet(const CDvToolSet&) = delete;
    CDvToolSet& operator=(const CDvToolSet&) = delete;

    // Takes the tool over unless it is there already; a null tool is ignored.
    int AddTool(CDvTool* tool) {
        if (tool && m_tools.Add(tool, true)) {
            tool->m_toolSet = this;
        }
        return 1;
    }
    // Adds the standard tool of the type.
    void AddTool(int type) { AddTool(CDvCreateTool(type)); }
    int GetToolCount() const { return m_tools.GetSize(); }
    CDvTool* GetToolAt(int index) const {
        return index >= 0 && index < m_tools.GetSize() ? m_tools.GetAt(index) : nullptr;
    }
    // -1 while no tool is current.
    int GetCurrentToolType() const { return m_current ? m_current->m_toolType : kDvNoTool; }
    void SelectNone() { SelectTool(kDvNoTool); }
    // Ends what the current tool does and makes the first tool of the type current; false
    // (no tool current) for -1 or a type the set has none of.
    bool SelectTool(int type) {
        if (CDvTool* tool = GetCurrentTool()) {
            tool->Deactivate();
        }
        m_current = nullptr;
        if (type == kDvNoTool) {
            return false;
        }
        for (int i = 0; i < m_tools.GetSize(); ++i) {
            if (m_tools[i]->m_toolType == type) {
                m_current = m_tools[i];
                if (HCURSOR cursor = GetCurrentTool()->GetCursor()) {
                    SetCursor(cursor);
                }
                return true;
            }
        }
        return false;
    }
    // A stand-in object for a tool type (not owned; null to remove): tests put their own
    // tools behind a type.
    void SetToolObject(int type, CDvTool* tool) {
        for (auto& entry : m_objects) {
            if (entry.first == type) {
                entry.second = tool;
                return;
            }
        }
        m_objects.emplace_back(type, tool);
    }
    CDvTool* GetCurrentTool() const {
        if (!m_current) {
            return nullptr;
        }
        for (const auto& entry : m_objects) {
            if (entry.first == m_current->m_toolType && entry.second) {
                return entry.second;
            }
        }
        return m_current;
    }
    // The current tool ends what it does and stays current.
    void DeactivateCurrentTool() {
        if (CDvTool* tool = GetCurrentTool()) {
            tool->Deactivate();
        }
    }
    void GetTextFont(LOGFONTA* out) const {
        if (out) {
            *out = m_textFont;
        }
    }
    void SetTextFont(const LOGFONTA* font) {
        if (font) {
            m_textFont = *font;
        }
    }

    // The drawing settings every tool uses: pen width in twips, the annotation colour and
    // the second colour set with it.
    int m_penWidth = kDvDefaultPenWidth;
    COLORREF m_color = kDvDefaultToolColor;
    COLORREF m_secondColor = kDvDefaultToolColor;

private:
    static void DefaultTextFont(LOGFONTA& font) {
        font = LOGFONTA{};
        font.lfHeight = kDvDefaultTextHeight;
        const char face[] = "Arial";
        static_assert(sizeof(face) <= sizeof(font.lfFaceName));
        for (size_t i = 0; i < sizeof(face); ++i) {
            font.lfFaceName[i] = face[i];
        }
    }

    CDvToolArray m_tools;
    CDvTool* m_current = nullptr;
    std::vector<std::pair<int, CDvTool*>> m_objects;
    LOGFONTA m_textFont;
};

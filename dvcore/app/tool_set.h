// The annotation tool set: the tools in the order they were added and the current one.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

inline constexpr int kDvNoTool = -1;
inline constexpr int kDvDefaultPenWidth = 28;
inline constexpr COLORREF kDvDefaultToolColor = 255;
// The text tool's type.
inline constexpr int kDvTextToolType = 3;

class CDvViewToolSite;

// What a view asks of an annotation tool: its messages through the view's tool site, and
// ending what it is doing.
class CDvTool {
public:
    virtual ~CDvTool() = default;
    // The tool's message slot; handled says whether the view is to do nothing more with it.
    virtual LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                                  BOOL* handled) = 0;
    virtual void Deactivate() {}
};

class CDvToolSet {
public:
    void AddTool(int type) { m_types.push_back(type); }
    int GetToolCount() const { return static_cast<int>(m_types.size()); }
    // -1 while no tool is current.
    int GetCurrentToolType() const {
        return m_current >= 0 && m_current < GetToolCount() ? m_types[static_cast<size_t>(m_current)] : kDvNoTool;
    }
    void SelectNone() { m_current = -1; }
    // Makes the first tool of the type current; false when the set has none.
    bool SelectTool(int type) {
        for (size_t i = 0; i < m_types.size(); ++i) {
            if (m_types[i] == type) {
                m_current = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    // The object behind a tool type (not owned); null for a type without one.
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
        const int type = GetCurrentToolType();
        for (const auto& entry : m_objects) {
            if (entry.first == type) {
                return entry.second;
            }
        }
        return nullptr;
    }
    void DeactivateCurrentTool() {
        if (CDvTool* tool = GetCurrentTool()) {
            tool->Deactivate();
        }
    }

    // The drawing settings every tool uses: pen width in twips, the annotation colour and
    // the second colour set with it.
    int m_penWidth = kDvDefaultPenWidth;
    COLORREF m_color = kDvDefaultToolColor;
    COLORREF m_secondColor = kDvDefaultToolColor;

private:
    std::vector<int> m_types;
    std::vector<std::pair<int, CDvTool*>> m_objects;
    int m_current = -1;
};

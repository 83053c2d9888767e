// The annotation tool set: the tools in the order they were added and the current one.
#pragma once

#include <windows.h>

#include <vector>

inline constexpr int kDvNoTool = -1;
inline constexpr int kDvDefaultPenWidth = 28;
inline constexpr COLORREF kDvDefaultToolColor = 255;

class CDvToolSet {
public:
    void AddTool(int type) { m_types.push_back(type); }
    int GetToolCount() const { return static_cast<int>(m_types.size()); }
    // -1 while no tool is current.
    int GetCurrentToolType() const {
        return m_current >= 0 && m_current < GetToolCount() ? m_types[static_cast<size_t>(m_current)] : kDvNoTool;
    }
    void SelectNone() { m_current = -1; }

    // The drawing settings every tool uses: pen width in twips, the annotation colour and
    // the second colour set with it.
    int m_penWidth = kDvDefaultPenWidth;
    COLORREF m_color = kDvDefaultToolColor;
    COLORREF m_secondColor = kDvDefaultToolColor;

private:
    std::vector<int> m_types;
    int m_current = -1;
};

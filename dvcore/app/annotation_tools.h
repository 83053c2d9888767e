// The annotation tools: rubber-band shapes, pen and highlighter strokes, the pointer
// annotation, the moving pointer and the eraser.
#pragma once

#include <windows.h>

#include "../model/ptr_array.h"
#include "tool_set.h"

class CPDObject;

// The internal event with which the eraser asks the view to remove the annotation at a
// point; its parameter names a CDvEraseRecord (CDvGetEraseRecord).
inline constexpr int kDvEventEraseAt = 10141;
// Annotations keep 16-bit coordinates.
inline constexpr int kDvCoordMin = -32768;
inline constexpr int kDvCoordLimit = 32767;
inline constexpr int kDvArrowCoordLimit = 32700;
inline constexpr int kDvPointerMaxY = 32000;
inline constexpr int kDvHighlighterWidth = 283;
inline constexpr int kDvArrowPenWidth = 11;

struct CDvEraseRecord {
    int x = 0;
    int y = 0;
    int ctrl = 0;
};
// The record behind an erase event's parameter while the event is routed; null otherwise.
const CDvEraseRecord* CDvGetEraseRecord(int param);

// The rubber-band tools: lines, arrows, rectangles, ellipses, check and cross marks, and the
// two zoom tools.
class CDvTrackTool : public CDvTool {
public:
    CDvTrackTool(int type, UINT cursorId) : CDvTool(type, cursorId) {}
    ~CDvTrackTool() override;
    LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                          BOOL* handled) override;
    void Deactivate() override;
    void BeginDrag(CDvViewToolSite* site, int x, int y);
    void DragTo(CDvViewToolSite* site, int x, int y);
    void EndDrag(CDvViewToolSite* site);
    // The annotation of the finished drag (points already on the unrotated page); null
    // when the drag makes none.
    CPDObject* CreateAnnotation();
    void DrawFeedback(HDC dc);
    bool IsTracking() const { return m_tracking; }
    POINT GetStart() const { return m_start; }
    POINT GetEnd() const { return m_end; }

private:
    // The bound of a drag's start and of its end points.
    int StartLimit() const;
    int DragLimit() const;
    void Release();

    POINT m_start = {};
    POINT m_end = {};
    HDC m_dc = nullptr;
    HWND m_window = nullptr;
    CDvViewToolSite* m_site = nullptr;
    bool m_tracking = false;
    int m_savedState = -1;
};

// The pen (type 12) and the highlighter (type 11).
class CDvStrokeTool : public CDvTool {
public:
    CDvStrokeTool(int type, UINT cursorId) : CDvTool(type, cursorId) {}
    ~CDvStrokeTool() override;
    LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                          BOOL* handled) override;
    void Deactivate() override;
    bool IsTracking() const { return m_tracking; }
    int GetPointCount() const { return m_xs.GetSize(); }

private:
    void Begin(CDvViewToolSite* site, POINT client);
    void Move(POINT client);
    void End();
    void DrawLastSegment();
    void DrawWholeStroke();
    POINT Bounded(POINT client);

    CPDPointArray m_xs;
    CPDPointArray m_ys;
    POINT m_last = {};
    CDvViewToolSite* m_site = nullptr;
    HDC m_dc = nullptr;
    HWND m_window = nullptr;
    HPEN m_pen = nullptr;
    LONG m_penWidth = 1;
    int m_savedDc = 0;
    bool m_tracking = false;
};

// Places a pointer annotation (type 1), moves the presenter's pointer (type 2) or erases
// (type 13) at a click.
class CDvClickTool : public CDvTool {
public:
    CDvClickTool(int type, UINT cursorId) : CDvTool(type, cursorId) {}
    LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                          BOOL* handled) override;
    void Act(CDvViewToolSite* site, int x, int y);
};

// Drawing of the stroke annotations.
#include "annotation_objects.h"

#include <algorithm>
#include <climits>

#include "record_object.h"

void CPDAnnoPolyline::Draw(HDC* dc, int) {
    // The record's count never reaches past the points held; a stroke needs two.
    const size_t count = std::min<size_t>({m_record.count, m_points.size(), size_t(INT_MAX)});
    if (!dc || !*dc || count < 2) {
        return;
    }
    HDC h = *dc;
    const int saved = SaveDC(h);
    SelectClipRgn(h, nullptr);
    SetBkMode(h, TRANSPARENT);
    HPEN pen = CreatePen(PS_SOLID, std::max<int>(m_record.penWidth, 0), PDColorToDword(m_record.color));
    if (pen) {
        SelectObject(h, pen);
        if (GetType() == kPDTypeAnnoHighlighter) {
            SetROP2(h, m_record.mode == 0 ? R2_MASKPEN : R2_COPYPEN);
        }
        Polyline(h, m_points.data(), static_cast<int>(count));
    }
    // Puts back the pen, the clip, the background and the mix mode before the pen goes.
    RestoreDC(h, saved);
    if (pen) {
        DeleteObject(pen);
    }
}

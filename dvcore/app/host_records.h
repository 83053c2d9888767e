// Records and values the host hands to the viewer's state queries and document commands,
// laid out as the host reads them.
#pragma once

#include <windows.h>

// What the host learns of a document's page position and rights.
struct PDSlideInfo {
    // Index of the current page; 0 when none.
    LONG currentPage;
    LONG pageCount;
    BYTE canGoBack;
    BYTE canGoForward;
    BYTE annotate;
};

// The page a report or the current page text query is about.
struct tagPageInfo {
    LONG pageNumber;
    LONG pageCount;
    DWORD documentId;
};

// Out value of the view-mode query: whether the full-screen view is shown.
enum PDViewMode : LONG { PD_VIEW_NORMAL = 0, PD_VIEW_FULLSCREEN = 1 };
// Directions of GoTo.
enum PDStep : LONG { PD_STEP_PREVIOUS = 0, PD_STEP_NEXT = 1 };
// Kinds of ClearAnnotation.
enum PDAnnoType : LONG { PD_ANNO_OWN_LOOSE = 0, PD_ANNO_DOCUMENT = 1, PD_ANNO_FRAME = 2, PD_ANNO_PAGE = 3 };
// Windows GetPDWindow hands out.
enum PDWndType : LONG { PD_WND_FULLSCREEN = 1, PD_WND_MAIN = 2 };

// What call-out (6, 151) hands the host to draw the information page into: the DC, its client
// rectangle, the caller's value and the rectangle to repaint (all 0: the whole page).
struct CDvInfoPaintRecord {
    HDC dc;
    RECT client;
    LONG value;
    RECT area;
};

// Objects the window layer keeps for the life of the process, as the system keeps its own:
// never deleted, and not counted among the process's GDI objects.
#pragma once

#include "win32/gdi.h"

HBRUSH PdCreateSystemBrush(COLORREF color);

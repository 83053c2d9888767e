// The window procedure the viewer's views put on the windows they attach to.
#pragma once

#include <windows.h>

#include "../document/view_base.h"

// The view of class View that the window's property names takes each message first; what it
// leaves goes on to the window's earlier procedure, and every message goes to the default one
// while no such view is attached.
template <typename View>
LRESULT CALLBACK DvViewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = dynamic_cast<View*>(reinterpret_cast<CDvViewBase*>(GetPropA(hwnd, kDvViewProp)));
    if (!view) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    WNDPROC previous = view->m_previousProc;
    bool handled = true;
    const LRESULT result = view->OnMessage(message, wParam, lParam, &handled);
    if (handled) {
        return result;
    }
    return previous ? CallWindowProcA(previous, hwnd, message, wParam, lParam)
                    : DefWindowProcA(hwnd, message, wParam, lParam);
}

// The viewer's two frames: the main frame inside the host window, and the full-screen
// frame of presentation mode. Each routes events to the view it shows.
#pragma once

#include <windows.h>

#include "frame_base.h"

class CDvViewBase;

class CDvMainFrame : public CDvFrame {
public:
    ~CDvMainFrame() override;
    // A child window of parent covering its client area; false when it cannot be made.
    bool Create(HWND parent);
    void Destroy();
    void FillParent();
    void SetView(CDvViewBase* view) { m_view = view; }
    bool RouteEvent(int code, int param) override;

private:
    CDvViewBase* m_view = nullptr;
};

class CDvFullScreenFrame : public CDvFrame {
public:
    ~CDvFullScreenFrame() override;
    // A popup window covering the screen, hidden until presentation mode shows it.
    bool Create(HWND owner);
    void Destroy();
    bool RouteEvent(int code, int param) override;
};

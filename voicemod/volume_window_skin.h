// The user-interface library's skin of the host's volume window while the audio client
// holds it: the frame (while the library skins it), the background and the control colours.
#pragma once

#include <windows.h>

#include <utility>

#include "mborvui6.h"

inline constexpr COLORREF kVolumeSkinFrame = RGB(128, 128, 128);
inline constexpr COLORREF kVolumeSkinBackground = RGB(0xE7, 0xE7, 0xE7);

// The user-interface library's parts that skin the host's volume window while the control
// holds it; without the library the window keeps its plain frame.
class CVolumeWindowSkin {
public:
    // Without a frame for a child window (the volume panel), whose frame is its parent's.
    explicit CVolumeWindowSkin(bool withFrame = true) : library(LoadLibraryA(mbui::kLibraryName)), hasFrame(withFrame) {
        if (auto two = hasFrame ? Entry<mbui::ConstructTwoColours>(mbui::kConstructFrame) : nullptr)
            two(&frame, this, kVolumeSkinFrame, kVolumeSkinFrame);
        if (auto one = Entry<mbui::ConstructOneColour>(mbui::kConstructBackground))
            one(&background, this, kVolumeSkinBackground);
        if (auto one = Entry<mbui::ConstructOneColour>(mbui::kConstructControlColour))
            one(&colour, this, kVolumeSkinBackground);
    }
    ~CVolumeWindowSkin() {
        for (auto [part, ordinal] : {std::pair{&colour, mbui::kDestroyControlColour},
                                     std::pair{&background, mbui::kDestroyBackground},
                                     std::pair{&frame, mbui::kDestroyFrame}}) {
            if (part == &frame && !hasFrame)
                continue;
            if (auto destroy = Entry<mbui::DestroyPart>(ordinal))
                destroy(part);
        }
        if (library)
            FreeLibrary(library);
    }
    CVolumeWindowSkin(const CVolumeWindowSkin&) = delete;
    CVolumeWindowSkin& operator=(const CVolumeWindowSkin&) = delete;

    template <class F>
    F Entry(WORD ordinal) const {
        return library ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(
                             GetProcAddress(library, MAKEINTRESOURCEA(ordinal))))
                       : nullptr;
    }
    bool Offer(mbui::Part& part, WORD ordinal, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
               LRESULT& result) {
        auto handle = Entry<mbui::HandleMessage>(ordinal);
        BOOL handled = FALSE;
        if (!handle)
            return false;
        const LRESULT answer = handle(&part, window, message, wParam, lParam, &handled);
        if (!handled)
            return false;
        result = answer;
        return true;
    }
    // The frame's messages while the library skins the frame; erasing and control colours
    // always go to it.
    bool Process(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message == WM_ERASEBKGND)
            return Offer(background, mbui::kBackgroundErase, window, message, wParam, lParam, result);
        if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC)
            return Offer(colour, mbui::kControlColourMessage, window, message, wParam, lParam, result);
        for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
            if (!hasFrame || route.message != message)
                continue;
            auto active = Entry<mbui::IsSkinActive>(mbui::kFrameSkinActive);
            return active && active(&frame, window) &&
                   Offer(frame, route.ordinal, window, message, wParam, lParam, result);
        }
        return false;
    }

private:
    HMODULE library;
    bool hasFrame;
    mbui::Part frame;
    mbui::Part background;
    mbui::Part colour;
};


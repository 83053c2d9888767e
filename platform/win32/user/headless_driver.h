// What a test uses to drive windows without a display: running the message loop for a
// while, injecting mouse and keyboard input, scripting message boxes, reading pixels.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pd::user {

// Handles the calling thread's messages (sent, posted, paint, timers) for the given time;
// false when WM_QUIT came first.
bool runMessageLoop(std::chrono::milliseconds duration);

// Handles messages until done() holds after a round of them, or the limit passes; false
// when WM_QUIT came first. Tests wait on what they expect, not on how fast the machine is.
bool runMessageLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Handles every message that is waiting now, without waiting; false when WM_QUIT came.
bool pumpMessages();

// Moves the mouse or presses a button at a screen point: the message goes to the capture
// window or the window under the point, with WM_SETCURSOR and WM_MOUSELEAVE as on Windows.
void injectMouse(UINT message, POINT screenPoint, short wheelDelta = 0);

// Presses or releases a key: key state changes, the focus window gets the key message.
void injectKey(int virtualKey, bool down);

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT flags = 0;
    int result = 0;
};

// Answers for the next message boxes, in order; without one a box takes its default button.
void scriptMessageBoxAnswers(std::vector<int> answers);

// A function that answers every message box instead (null to stop).
void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);

// The message boxes shown since the last call, oldest first.
std::vector<MessageBoxRecord> takeMessageBoxRecords();

// Choices for the next popup menus (command ids, 0 for none), in order; a choice that is
// not an enabled command of the menu chooses nothing.
void scriptMenuChoices(std::vector<UINT> choices);

// A function that chooses for every popup menu instead (null to stop); it may read the menu.
void setMenuChoiceHandler(std::function<UINT(HMENU)> handler);

// A function that runs once each modal dialog is up (null to stop); it may press its
// buttons or end it. A modal dialog nobody ends is cancelled once its loop runs out of
// messages, as a user pressing Escape would.
void setModalDialogHandler(std::function<void(HWND)> handler);

// The colour of a client pixel of a shown window as last painted, or CLR_INVALID.
COLORREF windowPixel(HWND hwnd, int x, int y);

// Writes the window's area of its surface as a PNG file.
bool saveWindowPng(HWND hwnd, const char* path);

// Makes the next `count` GlobalAlloc calls fail as they would out of memory (0 to stop).
void refuseGlobalAllocs(int count);

// Marks a window as one of another process, as windows of other programs are seen.
void assignWindowToProcess(HWND hwnd, DWORD processId);

}  // namespace pd::user

// The maker's user-interface library as its callers bind it: entries by ordinal, with the
// types they are called as. The stand-in skins nothing: every handler leaves its message
// unhandled and skinning is never active, so windows keep plain drawing. It logs each
// call, which tests read through the two named entries at the end.
#pragma once

#include <windows.h>
#include <win32/image_list.h>

#include <cstdint>

namespace mbui {

inline constexpr char kLibraryName[] = "mborvui6.dll";

// Storage of a skin part, a skinned button or combo box; the library keeps its own tables.
struct Part {
    alignas(8) unsigned char storage[64] = {};
};

// Ordinals of the entries.
enum Ordinal : WORD {
    kSkinGroupBox = 3,
    kSetResourceModule = 41,
    kConstructButton = 96,
    // Called with no arguments before a page's component node is let go; it only logs here.
    kPageNodeHook = 491,
    kConstructImageButton = 97,
    kConstructCombo = 104,
    kConstructEdit = 106,
    kConstructFrame = 143,
    kConstructBackground = 145,
    kConstructControlColour = 193,
    kDestroyButton = 215,
    kDestroyImageButton = 216,
    kDestroyEdit = 218,
    kDestroyFrame = 238,
    kDestroyBackground = 239,
    kDestroyControlColour = 263,
    kControlColourMessage = 1220,
    kMenuDrawItem = 1248,
    kMenuMeasureItem = 1356,
    kBackgroundErase = 1266,
    kFrameSkinActive = 1547,
    kButtonSetOption = 1691,
    kButtonSetStyle = 1920,
    kButtonAttach = 1968,
    kComboAttach = 1970,
    kEditAttach = 1972,
    kImageButtonAttach = 1974,
    kImageButtonSetImageLists = 1975,
    kImageButtonHasImageLists = 1976,
};

// The frame part's entry for each message it takes while skinning is active.
struct FrameRoute {
    UINT message;
    WORD ordinal;
};
inline constexpr FrameRoute kFrameRoutes[] = {
    {5, 1497},   {6, 1158},   {12, 1482},  {24, 1485},  {32, 1470},  {131, 1397}, {132, 1400},
    {133, 1407}, {134, 1394}, {160, 1404}, {161, 1413}, {162, 1414}, {163, 1401}, {164, 1417},
    {165, 1418}, {274, 1512}, {278, 1304}, {672, 1402}, {674, 1403}, {3426, 1476},
};

using ConstructOneColour = void(WINAPI*)(Part* part, void* owner, COLORREF colour);
using ConstructTwoColours = void(WINAPI*)(Part* part, void* owner, COLORREF first, COLORREF second);
using DestroyPart = void(WINAPI*)(Part* part);
// A part's handler: the message's result; *handled says whether the part took it.
using HandleMessage = LRESULT(WINAPI*)(Part* part, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       BOOL* handled);
using IsSkinActive = BOOL(WINAPI*)(Part* part, HWND window);
using SkinControl = void(WINAPI*)(HWND control);
using SetModule = void(WINAPI*)(HMODULE module);
using ConstructControl = void(WINAPI*)(Part* control);
using AttachControl = BOOL(WINAPI*)(Part* control, HWND window);
using SetControlValue = void(WINAPI*)(Part* control, int value);
// The skinned context menu's drawing and measuring of its items: the message's result;
// *handled comes in set.
using MenuItemMessage = LRESULT(WINAPI*)(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);

// Image buttons. An attached button draws, over its parent's background, image `index` of
// the list for its state (disabled, pressed, hover or lit, normal); without lists it keeps plain drawing. Messages it takes:
// lParam 1 keeps the button lit (the hover image) without the mouse; 0 lets it follow the mouse.
inline constexpr UINT kImageButtonLit = WM_USER + 1;
inline constexpr UINT kImageButtonIndex = WM_USER + 66;  // wParam: the image index
// The four lists, in the order they are given: normal, hover, pressed, disabled.
inline constexpr int kImageButtonStates = 4;
// Takes the lists (the button destroys them); FALSE, keeping none, when any is missing.
using SetImageLists = BOOL(WINAPI*)(Part* button, const HIMAGELIST* lists);
using HasImageLists = BOOL(WINAPI*)(Part* button);

// One logged call: the ordinal and its first arguments as numbers (parts by address).
struct Call {
    WORD ordinal;
    uintptr_t args[3];
};

// Named entries for tests.
// Takes up to capacity logged calls, oldest first, out of the log; the number taken.
using TakeCalls = int (*)(Call* out, int capacity);
inline constexpr char kTakeCallsName[] = "MBUITakeCalls";
// The module last given by ordinal 41 (null before).
using GetResourceModule = HMODULE (*)();
inline constexpr char kGetResourceModuleName[] = "MBUIGetResourceModule";

}  // namespace mbui

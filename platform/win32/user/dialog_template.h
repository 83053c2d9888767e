// Dialog templates as the resource compiler stores them, read with every length checked.
#pragma once

#include <win32/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pd::user {

// Styles and place (in dialog units) of a dialog or one of its controls.
struct DialogFrame {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
};

struct DialogItemTemplate : DialogFrame {
    WORD id = 0;
    std::string className;
    std::string text;
};

struct DialogTemplate : DialogFrame {
    std::string caption;
    std::vector<DialogItemTemplate> items;
};

// Null when the bytes are not a whole template.
std::optional<DialogTemplate> parseDialogTemplate(std::span<const uint8_t> bytes);

// A window that EndDialog may end though no dialog manager runs it (a common dialog's frame);
// takeDialogEnd tells whether it was ended and forgets the window.
void beginDialogRun(HWND window);
bool takeDialogEnd(HWND window);

}  // namespace pd::user

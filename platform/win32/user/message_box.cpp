// Message boxes that never block: a script or a handler answers, and every box is recorded.
#include "headless_driver.h"
#include "text_convert.h"

#include <deque>
#include <mutex>

namespace pd::user {

namespace {

// Answers message boxes at once and keeps a record of each. A handler, if set, decides the result;
// otherwise the next scripted answer is used, and when none is left, the box's default button. The
// mutex guards the settings and the records but is released while the handler runs.
struct MessageBoxState {
    std::mutex mutex;
    std::deque<int> answers;
    std::function<int(const MessageBoxRecord&)> handler;
    std::vector<MessageBoxRecord> records;
};

MessageBoxState& boxes() {
    static auto* state = new MessageBoxState;
    return *state;
}

// The button a box takes when nobody presses another: its default button.
int defaultAnswer(UINT flags) {
    static constexpr int kButtons[][3] = {
        {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    // The low bits pick the row and the default-button bits the column: MB_YESNOCANCEL |
    // MB_DEFBUTTON2 is 3 and 0x100 >> 8 = 1, giving IDNO. Two-button rows repeat their last button
    // to fill the third column.
    const UINT type = flags & MB_TYPEMASK;
    const UINT index = (flags & MB_DEFMASK) >> 8;
    if (type >= sizeof(kButtons) / sizeof(kButtons[0]) || index > 2) {
        return IDOK;
    }
    return kButtons[type][index];
}

}  // namespace

void scriptMessageBoxAnswers(std::vector<int> answers) {
    auto& s = boxes();
    std::lock_guard lock(s.mutex);
    s.answers.assign(answers.begin(), answers.end());
}

void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
    auto& s = boxes();
    std::lock_guard lock(s.mutex);
    s.handler = std::move(handler);
}

std::vector<MessageBoxRecord> takeMessageBoxRecords() {
    auto& s = boxes();
    std::lock_guard lock(s.mutex);
    std::vector<MessageBoxRecord> out;
    // Taking the records also empties the list, so each record is returned once.
    out.swap(s.records);
    return out;
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    MessageBoxRecord record{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType, 0};
    auto& s = boxes();
    std::function<int(const MessageBoxRecord&)> handler;
    {
        std::lock_guard lock(s.mutex);
        handler = s.handler;
        if (!handler) {
            if (!s.answers.empty()) {
                record.result = s.answers.front();
                s.answers.pop_front();
            } else {
                record.result = defaultAnswer(uType);
            }
        }
    }
    if (handler) {
        // Runs unlocked, so it may itself open a box or change the script. It sees result as 0.
        record.result = handler(record);
    }
    // Recorded after the answer is known, so a box opened by the handler is listed before this
    // one.
    std::lock_guard lock(s.mutex);
    s.records.push_back(record);
    return record.result;
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    const std::string text = narrowText(lpText);
    const std::string caption = narrowText(lpCaption);
    return MessageBoxA(hWnd, text.c_str(), lpCaption ? caption.c_str() : nullptr, uType);
}

}  // extern "C"

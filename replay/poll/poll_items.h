// The poll replay's items and the reader of the recorded poll messages (32-bit values in
// network byte order; every count and length is checked against the message).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "list_window.h"

class CPollItem : public CRVPListItem {
public:
    enum Kind : DWORD { kEvent = 0, kHeader = 1, kQuestion = 2, kAnswer = 3, kNoAnswer = 4, kTimeLine = 5, kCorrect = 6 };

    DWORD m_kind = kEvent;
    DWORD m_questionType = 1;
    int m_number = -1;
    DWORD m_count = 0;
    DWORD m_total = 0;
    std::string m_second;

    // The list's layout of an answer: its line as added, the spaces before its statistics
    // in copied text, and whether the group's padding is still to be computed.
    std::string m_answerLine;
    int m_copyPadding = 0;
    bool m_paddingPending = true;
    int m_statsWidth = 0;
};

// "a".."z", "aa".. for answer indexes from 0; "<" for a negative index.
std::string AnswerLetters(int index);
// count x 100 / total rounded half up; 0 for a total of 0 or a count of all ones.
DWORD PollPercentage(DWORD count, DWORD total, bool checkAllOnes = true);

// The texts the items take, from the player's resources (loaded when made).
struct PollTexts {
    PollTexts();
    std::string header1, header2, asked1, asked2, correct, number, stats, failed, am, pm;
};

// Fills an item's text and second text; `startTime` in seconds since 1970.
void FormatPollItem(CPollItem& item, DWORD startTime, const PollTexts& texts);

// The reader's state between messages: the questionnaire a command 1 announced and the
// running question number.
struct PollReaderState {
    DWORD currentId = static_cast<DWORD>(-1);
    int questionCounter = -1;
    DWORD questionnaireStamp = 0;
};

// Reads one message and hands its items to `ui` (which takes them); returns their number.
int PollParseMessage(IRVPUICtrl& ui, PollReaderState& state, const BYTE* data, DWORD length, DWORD stamp,
                     DWORD startTime, const PollTexts& texts);

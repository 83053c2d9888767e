// The recorded questions and answers: the records the list keeps and the reader of the
// recorded messages (big-endian; every field and text length is checked against the body).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "list_window.h"

class QaRecord : public CRVPListItem {
public:
    virtual int GetItemType() const = 0;
    DWORD m_command = 0;
    DWORD m_absTime = 0;
};

class QaQuestionRecord : public QaRecord {
public:
    int GetItemType() const override { return 81; }
    std::unique_ptr<QaQuestionRecord> Copy() const;

    DWORD m_id = 0;
    DWORD m_kept3 = 0;
    DWORD m_time = 0;
    DWORD m_flags = 2;
    DWORD m_kept7 = 0;
    DWORD m_kept8 = 0;
    std::string m_question;
    std::string m_name;
    std::string m_third;
    bool m_hasText = false;  // read from a question record (withdrawals and type 22 carry none)
};

class QaAnswerRecord : public QaRecord {
public:
    int GetItemType() const override { return 65; }
    std::unique_ptr<QaAnswerRecord> Copy() const;

    DWORD m_id = 0;
    DWORD m_questionId = 0;
    DWORD m_kept3 = 0;
    DWORD m_time = 0;
    DWORD m_flags = 1;
    DWORD m_kept7 = 0;
    std::string m_answer;
    std::string m_name;
};

class QaEventRecord : public QaAnswerRecord {
public:
    int GetItemType() const override { return 69; }
};

// Reads one recorded message and hands its records to `ui` (which takes them) with the
// entry's play-time stamp; `startTime` is the recording's start in seconds since 1970.
// Returns the number of records handed over. A record that runs past the body ends the
// message there; what was handed over stays.
int QaParseMessage(IRVPUICtrl& ui, const BYTE* data, DWORD length, DWORD stamp, DWORD startTime);

// CRVPConfParam: the recorded meeting's conference parameters, handed to the host.
#pragma once

#include <windows.h>

#include "orvbase/data_stream.h"
#include "orvbase/orv_string.h"

class CRVPConfParam {
public:
    static constexpr DWORD kMaxText = 4096;

    CRVPConfParam(DWORD conferenceId, const char* name, const char* number, const char* thirdText, BYTE byteValue,
                  DWORD value2, DWORD value3, const char* hostName);
    virtual ~CRVPConfParam() = default;

    // Nothing happens with a null text.
    void SetHostName(const char* hostName);
    int Write(ORVDataStream& stream) const;

    const ORVString& GetName() const { return m_name; }
    const ORVString& GetNumber() const { return m_number; }
    const ORVString& GetHostName() const { return m_hostName; }

    // The name without a trailing "." and the conference id.
    static ORVString NameText(const char* name, DWORD conferenceId);
    // The digits grouped in threes, the first group padded with zeros.
    static ORVString NumberText(const char* digits);

private:
    DWORD m_conferenceId;
    ORVString m_name;
    ORVString m_number;
    ORVString m_thirdText;
    BYTE m_byteValue;
    DWORD m_value2;
    DWORD m_value3;
    ORVString m_hostName;
};

// A participant's self-description, registered with the engine under "c_session_id".
#pragma once

#include <windows.h>

#include "../model/pd_base.h"

// Holds the fields that describe one client, with virtual accessors, and the constants of their
// stored form. The base class starts with defaults and can be filled through its setters or by
// Read, while the derived class fills itself from the local system in its constructor. Write
// fetches the values through the virtual getters, so an override of a getter also changes what is
// stored.
class CPDArchive;

// Size field 4, version field 2 and ten values of 4 bytes each: 4 + 2 + 40 = 46. A further stored
// value must raise this.
inline constexpr DWORD kPDClientInfoSize = 46;
inline constexpr WORD kPDClientInfoVersion = 256;
// Kinds.
inline constexpr DWORD kPDClientHost = 1;
inline constexpr DWORD kPDClientPresenter = 2;
inline constexpr DWORD kPDClientAttendee = 8;
inline constexpr DWORD kPDClientSilent = 16;

class CPDClientInfo : public CPDBase {
public:
    virtual void SetKind(DWORD v) { m_kind = v; }
    virtual DWORD GetKind() const { return m_kind; }
    virtual void SetUserId(DWORD v) { m_userId = v; }
    virtual DWORD GetUserId() const { return m_userId; }
    virtual void SetNode(DWORD v) { m_node = v; }
    virtual DWORD GetNode() const { return m_node; }
    // The local record puts 2 here on the NT platform and 1 on other Windows platforms.
    virtual void SetStateValue(DWORD v) { m_stateValue = v; }
    virtual DWORD GetStateValue() const { return m_stateValue; }
    virtual void SetSystemVersion(DWORD v) { m_systemVersion = v; }
    virtual DWORD GetSystemVersion() const { return m_systemVersion; }
    virtual void SetScreenSize(DWORD width, DWORD height) {
        m_screenWidth = width;
        m_screenHeight = height;
    }
    virtual DWORD GetScreenWidth() const { return m_screenWidth; }
    virtual DWORD GetScreenHeight() const { return m_screenHeight; }
    virtual void SetScreenMetrics(DWORD width, DWORD height) {
        m_screenWidthSize = width;
        m_screenHeightSize = height;
    }
    virtual DWORD GetScreenWidthSize() const { return m_screenWidthSize; }
    virtual DWORD GetScreenHeightSize() const { return m_screenHeightSize; }
    virtual void SetColorDepth(DWORD v) { m_colorDepth = v; }
    virtual DWORD GetColorDepth() const { return m_colorDepth; }
    // Neither Write nor Read handles this value, so it does not travel with the record.
    virtual void SetSpareValue(DWORD v) { m_spare = v; }
    virtual DWORD GetSpareValue() const { return m_spare; }
    virtual bool Write(CPDArchive& ar);
    // Accepts only a 46-byte record of version 256 (byte-reversed too in remote
    // printing); false leaves the fields unchanged.
    virtual bool Read(CPDArchive& ar);

private:
    DWORD m_kind = kPDClientAttendee;
    DWORD m_userId = 0;
    DWORD m_node = 0;
    DWORD m_stateValue = 0;
    DWORD m_systemVersion = 0;
    // These defaults stand until a setter or a successful Read replaces them.
    DWORD m_screenWidth = 800;
    DWORD m_screenHeight = 600;
    DWORD m_screenWidthSize = 800;
    DWORD m_screenHeightSize = 600;
    DWORD m_colorDepth = 16;
    DWORD m_spare = 0;
};

// The local machine's record.
class CPDLocalClientInfo : public CPDClientInfo {
public:
    CPDLocalClientInfo();
};

void PDSwapBytes(void* bytes, int size);

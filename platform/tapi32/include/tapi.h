// The TAPI 2 subset a client uses to find a modem line and read its configuration, with the
// records the modem's configuration holds. The library is loaded by name ("TAPI32.DLL").
#pragma once

#include <windows.h>

using HLINEAPP = DWORD;

#define LINEERR_INVALAPPHANDLE static_cast<LONG>(0x80000015)
#define LINEERR_BADDEVICEID static_cast<LONG>(0x80000002)
#define LINEERR_INCOMPATIBLEAPIVERSION static_cast<LONG>(0x8000000C)
#define LINEERR_INVALPOINTER static_cast<LONG>(0x80000035)
#define LINEERR_STRUCTURETOOSMALL static_cast<LONG>(0x8000004D)
#define LINEERR_INVALDEVICECLASS static_cast<LONG>(0x80000023)
#define LINEERR_NODEVICE static_cast<LONG>(0x80000042)
#define LINEERR_OPERATIONFAILED static_cast<LONG>(0x80000048)
#define LINEERR_OPERATIONUNAVAIL static_cast<LONG>(0x80000049)

#define LINEINITIALIZEEXOPTION_USEHIDDENWINDOW 0x00000001
#define LINEINITIALIZEEXOPTION_USEEVENT 0x00000002
#define LINEINITIALIZEEXOPTION_USECOMPLETIONPORT 0x00000003

#define STRINGFORMAT_ASCII 0x00000001
#define STRINGFORMAT_BINARY 0x00000004

struct LINEINITIALIZEEXPARAMS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwOptions;
    HANDLE hEvent;
    DWORD dwCompletionKey;
};

struct LINEEXTENSIONID {
    DWORD dwExtensionID0;
    DWORD dwExtensionID1;
    DWORD dwExtensionID2;
    DWORD dwExtensionID3;
};

// The fixed part of a line's capabilities; texts follow it inside dwTotalSize.
struct LINEDEVCAPS {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwProviderInfoSize;
    DWORD dwProviderInfoOffset;
    DWORD dwSwitchInfoSize;
    DWORD dwSwitchInfoOffset;
    DWORD dwPermanentLineID;
    DWORD dwLineNameSize;
    DWORD dwLineNameOffset;
    DWORD dwStringFormat;
};

struct VARSTRING {
    DWORD dwTotalSize;
    DWORD dwNeededSize;
    DWORD dwUsedSize;
    DWORD dwStringFormat;
    DWORD dwStringSize;
    DWORD dwStringOffset;
};

// A serial port's settings; the line flags of the original bit fields are one word here.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fFlags;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

// Provider data (for a modem: MODEMSETTINGS) lies dwProviderOffset bytes from its start.
struct COMMCONFIG {
    DWORD dwSize;
    WORD wVersion;
    WORD wReserved;
    DCB dcb;
    DWORD dwProviderSubType;
    DWORD dwProviderOffset;
    DWORD dwProviderSize;
    WCHAR wcProviderData[1];
};

#define PST_MODEM 0x00000006

struct MODEMSETTINGS {
    DWORD dwActualSize;
    DWORD dwRequiredSize;
    DWORD dwDevSpecificOffset;
    DWORD dwDevSpecificSize;
    DWORD dwCallSetupFailTimer;
    DWORD dwInactivityTimeout;
    DWORD dwSpeakerVolume;
    DWORD dwSpeakerMode;
    DWORD dwPreferredModemOptions;
    DWORD dwNegotiatedModemOptions;
    DWORD dwNegotiatedDCERate;
    BYTE abVariablePortion[1];
};

// The header a modem's device configuration ("comm/datamodem") starts with, before its
// COMMCONFIG.
struct UMDEVCFGHDR {
    DWORD dwSize;
    DWORD dwVersion;
    WORD fwOptions;
    WORD wWaitBong;
};
static_assert(sizeof(UMDEVCFGHDR) == 12);

using LINECALLBACK = void (*)(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2,
                              DWORD_PTR param3);

using LineInitializeExAFn = LONG (*)(HLINEAPP* app, HINSTANCE instance, LINECALLBACK callback, LPCSTR appName,
                                     LPDWORD deviceCount, LPDWORD apiVersion, LINEINITIALIZEEXPARAMS* params);
using LineNegotiateAPIVersionFn = LONG (*)(HLINEAPP app, DWORD device, DWORD lowVersion, DWORD highVersion,
                                           LPDWORD apiVersion, LINEEXTENSIONID* extension);
using LineGetDevCapsAFn = LONG (*)(HLINEAPP app, DWORD device, DWORD apiVersion, DWORD extVersion,
                                   LINEDEVCAPS* caps);
using LineGetDevConfigAFn = LONG (*)(DWORD device, VARSTRING* config, LPCSTR deviceClass);
using LineShutdownFn = LONG (*)(HLINEAPP app);

// The stand-in's lines. The machine's own: none (this platform has no telephony provider).
// A test scripts lines with the module's entry "PdTapiSetLines" (null or 0 lines: none
// again); each text is copied.
struct PdTapiLine {
    const char* providerInfo;  // the provider's description, e.g. "Modem: Hayes"
    DWORD baudRate;  // the port's rate (DCB)
    DWORD negotiatedRate;  // 0: the configuration has no modem settings
    BOOL failNegotiate;  // the line refuses every API version
    BOOL failCaps;  // the capabilities cannot be read
    BOOL failConfig;  // the configuration cannot be read
};
using PdTapiSetLinesFn = void (*)(const PdTapiLine* lines, DWORD count);

// The client information record.
#include "client_info.h"

#include <algorithm>

#include "../model/archive.h"
#include "../model/module_globals.h"

namespace {

// Writes and reads the fixed-size client record and fills one in from the local machine. Write
// puts out size, version and ten values; Read checks the first two before it touches any field,
// and undoes the byte order of a reversed record during remote printing. This constant is how the
// size 46 (0x0000002E) reads with its four bytes reversed.
constexpr DWORD kSwappedSize = 0x2E000000u;
constexpr int kValueCount = 10;
constexpr DWORD kPlatformNT = 2;
constexpr DWORD kPlatformWindows = 1;

}  // namespace

// Reverses the bytes in place; null or a size below 2 changes nothing.
void PDSwapBytes(void* bytes, int size) {
    auto* b = static_cast<BYTE*>(bytes);
    if (b && size > 1) {
        std::reverse(b, b + size);
    }
}

// The order of the ten values must match the indexes Read uses. The spare value is not written.
bool CPDClientInfo::Write(CPDArchive& ar) {
    ar.WriteDWord(kPDClientInfoSize).WriteWord(kPDClientInfoVersion);
    ar.WriteDWord(GetKind()).WriteDWord(GetUserId()).WriteDWord(GetNode());
    ar.WriteDWord(GetStateValue()).WriteDWord(GetSystemVersion());
    ar.WriteDWord(GetScreenWidth()).WriteDWord(GetScreenHeight());
    ar.WriteDWord(GetScreenWidthSize()).WriteDWord(GetScreenHeightSize());
    ar.WriteDWord(GetColorDepth());
    return true;
}

bool CPDClientInfo::Read(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < static_cast<int>(kPDClientInfoSize)) {
        return false;
    }
    int start = ar.GetPosition();
    DWORD size = 0;
    WORD version = 0;
    ar.ReadDWord(size).ReadWord(version);
    bool swapped = size == kSwappedSize && PDIsRemotePrinting();
    if (swapped) {
        PDSwapBytes(&size, 4);
        PDSwapBytes(&version, 2);
    }
    if (size != kPDClientInfoSize || version != kPDClientInfoVersion) {
        // Back to where the record began, so a refused record leaves the archive position as it
        // was.
        ar.Seek(kPDSeekBegin, start);
        return false;
    }
    DWORD values[kValueCount];
    for (DWORD& value : values) {
        ar.ReadDWord(value);
        if (swapped) {
            PDSwapBytes(&value, 4);
        }
    }
    m_kind = values[0];
    m_userId = values[1];
    m_node = values[2];
    m_stateValue = values[3];
    m_systemVersion = values[4];
    m_screenWidth = values[5];
    m_screenHeight = values[6];
    m_screenWidthSize = values[7];
    m_screenHeightSize = values[8];
    m_colorDepth = values[9];
    return true;
}

CPDLocalClientInfo::CPDLocalClientInfo() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version)) {
        SetStateValue(version.dwPlatformId == VER_PLATFORM_WIN32_NT ? kPlatformNT : kPlatformWindows);
        // Major version in the high word, minor in the low: 6.1 gives 0x00060001.
        SetSystemVersion((version.dwMajorVersion << 16) | (version.dwMinorVersion & 0xFFFF));
    }
    // Without a screen context the size, metrics and depth keep the defaults of the base class.
    HDC screen = GetDC(nullptr);
    if (screen) {
        SetScreenSize(static_cast<DWORD>(GetDeviceCaps(screen, HORZRES)),
                      static_cast<DWORD>(GetDeviceCaps(screen, VERTRES)));
        // HORZSIZE and VERTSIZE are millimetres, while HORZRES and VERTRES above are pixels.
        SetScreenMetrics(static_cast<DWORD>(GetDeviceCaps(screen, HORZSIZE)),
                         static_cast<DWORD>(GetDeviceCaps(screen, VERTSIZE)));
        SetColorDepth(static_cast<DWORD>(GetDeviceCaps(screen, BITSPIXEL)));
        ReleaseDC(nullptr, screen);
    }
}

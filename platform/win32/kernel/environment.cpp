// Expanding environment variables in texts, as values of type REG_EXPAND_SZ need.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
    if (!lpSrc || (!lpDst && nSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string expanded;
    for (const char* at = lpSrc; *at;) {
        const char* end = *at == '%' ? std::strchr(at + 1, '%') : nullptr;
        if (end && end > at + 1) {
            const std::string name(at + 1, end);
            if (const char* value = std::getenv(name.c_str())) {
                expanded += value;
                at = end + 1;
                continue;
            }
        }
        // Not a known variable: the '%' stays, and the text after it is looked at again.
        expanded += *at++;
    }
    const size_t needed = expanded.size() + 1;
    if (needed > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (needed <= nSize) {
        std::memcpy(lpDst, expanded.c_str(), needed);
    }
    return static_cast<DWORD>(needed);
}

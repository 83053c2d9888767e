// The test server's class, and its registration where the classes root keeps in-process servers.
#pragma once

#include <windows.h>
#include <win32/com.h>

#include <string>

inline constexpr CLSID kComTestServerClsid = {0x5E7A11C0, 0x3B2D, 0x4E61, {0x9A, 0x0F, 0x21, 0x7C, 0x44, 0xD0, 0x6B, 0x19}};
inline constexpr char kComTestServerKey[] = "CLSID\\{5E7A11C0-3B2D-4E61-9A0F-217C44D06B19}\\InprocServer32";
inline constexpr char kComTestServerFile[] = "pd_com_test_server.so";

// Names the library at `path` as the class's server.
inline bool RegisterComTestServer(const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kComTestServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                       static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

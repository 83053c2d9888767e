// Print-capture messages as the capture driver sends them to the viewer's host window: the
// first byte picks the command, the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <windows.h>

#include "pd_mod.h"

namespace {

HWND CopyDataViewer() {
    static std::unique_ptr<CPDMod> s_mod;
    static HWND s_parent = nullptr;
    if (!s_mod) {
        setenv("TMPDIR", "/tmp", 0);
        WNDCLASSA cls{};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "CopyDataFuzzParent";
        RegisterClassA(&cls);
        s_parent = CreateWindowExA(0, cls.lpszClassName, "host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                   cls.hInstance, nullptr);
        s_mod = std::make_unique<CPDMod>();
        s_mod->NewInstance(s_parent);
    }
    return s_mod->GetHWnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const int kCommands[] = {9, 10, 11, 12, 13, 14, 15};
    // Disk-file pages (16) and importer headers (20) name files: they stay out of the fuzzing.
    const int command = kCommands[data[0] % 7];
    std::vector<uint8_t> payload(data + 1, data + size);
    COPYDATASTRUCT copy{};
    copy.dwData = (static_cast<ULONG_PTR>(command) << 24) | 0x42;
    copy.cbData = static_cast<DWORD>(payload.size());
    copy.lpData = payload.empty() ? nullptr : payload.data();
    HWND viewer = CopyDataViewer();
    if (viewer) {
        SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        if (command == 12 || command == 14) {
            // Close the job so that documents do not pile up across inputs.
            copy.dwData = (static_cast<ULONG_PTR>(11) << 24) | 0x42;
            copy.cbData = 0;
            copy.lpData = nullptr;
            SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        }
    }
    return 0;
}

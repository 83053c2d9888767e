// What the tests' session participants share: the engine's pump, and joining a conference as
// a viewer joins it.
#pragma once

#include <windows.h>

#include <string>

#include <arm_node_controller.h>

// The pump of the engine's client library, null when the library does not load.
inline PFN_MBArmPump SessionEnginePump() {
    static HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    return module ? reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(module, "MBArmPump")))
                  : nullptr;
}

// Enrols the participant's view in the conference and pumps it until its session is up, at most
// 100 rounds of 20 ms; whether it is up. The participant has `view`, `Activate()` and
// `PumpOnce(ms)`.
template <typename Member>
bool SessionJoin(Member& member, const std::string& conference) {
    member.Activate();
    if (member.view.Enroll(0, 7, 9, 42, conference.c_str()) != 0) {
        return false;
    }
    for (int i = 0; i < 100 && member.view.GetSessionState() != 1; ++i) {
        member.PumpOnce(20);
    }
    return member.view.GetSessionState() == 1;
}

// Starting an outside program of the viewer (the archive tool): the program is started and
// left to run; only whether it started counts. Inline, as the application's default starter,
// so that every holder of the application object links it without the application library.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

inline bool DvStartProgram(const char* program, const char* commandLine) {
    if (!program || !commandLine) {
        return false;
    }
    std::vector<char> line(commandLine, commandLine + std::char_traits<char>::length(commandLine) + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Starting an outside program of the viewer (the archive tool, the shell program): the program
// is started in the folder with the show state and left to run; only whether it started
// counts. Inline, as the application's default starter, so that every holder of the
// application object links it without the application library.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

inline bool DvStartProgram(const char* program, const char* commandLine, int show, const char* folder) {
    if (!program || !commandLine) {
        return false;
    }
    std::vector<char> line(commandLine, commandLine + std::char_traits<char>::length(commandLine) + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// A program the process tests start: writes its current folder and its arguments, one a
// line, to "probe_args.txt" in its current folder; with "wait" as its first argument it
// first waits (at most 30 s) for a file "release" there. Exits with the number in its
// last argument.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "wait") {
        for (int i = 0; i < 3000 && !std::filesystem::exists("release"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::ofstream out("probe_args.txt", std::ios::binary);
    out << std::filesystem::current_path().string() << '\n';
    for (int i = 1; i < argc; ++i) {
        out << argv[i] << '\n';
    }
    out.close();
    return argc > 1 ? std::atoi(argv[argc - 1]) : 0;
}

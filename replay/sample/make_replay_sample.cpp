// Writes the bundled sample recording: make_replay_sample samples/replay.rvr
#include <cstdio>

#include "sample_recording.h"

// Exit status 2 means a wrong argument count, 1 a file that could not be opened or written whole.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_replay_sample <recording.rvr>\n");
        return 2;
    }
    const std::vector<BYTE> bytes = MakeSampleRecording();
    FILE* file = std::fopen(argv[1], "wb");
    // A null file skips the write, so the close below is reached only with an open one.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "make_replay_sample: cannot write %s\n", argv[1]);
        if (file)
            std::fclose(file);
        return 1;
    }
    std::fclose(file);
    return 0;
}

// The page count of a printed PDF file, read by an independent reader (poppler's pdfinfo).
#pragma once

#include <cstdio>
#include <string>

// -1 when the file is missing or pdfinfo does not read it as a PDF.
inline int PdfPageCount(const std::string& path) {
    const std::string command = "pdfinfo '" + path + "' 2>/dev/null | grep '^Pages:'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char line[128] = {};
    const std::string text = fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    return text.rfind("Pages:", 0) == 0 ? std::stoi(text.substr(6)) : -1;
}

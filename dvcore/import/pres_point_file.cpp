// The animation point file that the viewer's add-in writes into the temporary folder.
#include <string>

#include "pres_importer.h"
#include "win32/file.h"

namespace {

constexpr char kPointFileName[] = "orvpoint.txt";

std::string pointFilePath() {
    char folder[MAX_PATH] = {};
    DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::string(folder) + kPointFileName;
}

}  // namespace

void CPPTImporter::ResetPointFile() {
    std::string path = pointFilePath();
    if (!path.empty()) DeleteFileA(path.c_str());
}

bool CPPTImporter::LoadPointFile() { return false; }

void CPPTImporter::SeekSlideSection(int slide) { (void)slide; }

void CPPTImporter::FreePointFile() {}

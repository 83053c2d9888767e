// The application's host services kept apart from its core: font face sets, the information
// page, the on-demand module table and the two-stage open.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "face_charsets.h"
#include "info_page.h"
#include "ondemand_modules.h"
#include "two_stage_open.h"

class IPDAppServices;

class CDvApp;

// A tag the host set for documents (kind 1): applied to a document by its key.
struct CDvHostTag {
    int kind = 1;
    signed char key = 0;
    std::string name;
    std::string text;
};

struct CDvHostServices {
    CDvFaceCharsets faces;
    CDvInfoPage infoPage;
    CDvOnDemandModules modules;
    CDvTwoStageOpen twoStage;
    std::vector<CDvHostTag> hostTags;
};

// The host's share record: of the quick-start document, the file in and the document id out;
// of a shared whiteboard, its title and its id (0: one is made and written back).
struct tagPDShareFileInfo {
    const char* path = nullptr;
    DWORD documentId = 0;
};
using PDShareFileInfo = tagPDShareFileInfo;

// Steps of OperateCaptureScreen, ORed: a new document, the clipboard's picture as a page,
// a save to the path, a close.
enum PDOperateCSCmd : int {
    PD_CS_NEW_DOCUMENT = 1,
    PD_CS_PASTE_PICTURE = 2,
    PD_CS_SAVE = 4,
    PD_CS_CLOSE = 8,
};

// The file a document is saved to for a fax: folder, separator, the name with the
// characters a file name cannot hold made "_", "_<number>.kvf". Empty when the folder is.
std::string PDMakeFaxFileName(const char* folder, const char* name, int number);
// The registered editor of the viewer's files: the open command of the class ".kvf" names,
// lower-cased and cut after ".exe"; empty unless that is an existing file.
std::string PDFindDocumentEditor();
// Creates the folder with every missing parent; a trailing separator is ignored.
bool PDCreateFolderTree(const char* folder);
// Fetches the GDI+ library's on-demand section for the application of the process; false
// without one or when the download failed.
bool PDFetchGdiPlusSection();
// The application's services to the layers below: on-demand components made present.
IPDAppServices* PDGetComponentServices();
// The page rotation one step on: clockwise by 90 for a non-zero direction, else back by 90.
inline int PDNextRotation(int degrees, int direction) {
    return ((degrees + 90 - 180 * (direction == 0 ? 1 : 0)) % 360 + 360) % 360;
}

// Connects the information page to the application's whiteboard and views.
void PDConnectInfoPage(CDvApp& app, CDvInfoPage& page);

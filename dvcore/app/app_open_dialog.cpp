// The open-file request of the host (internal event 10210): the open dialog, then the file.
#include <string>

#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/privileges.h"
#include "../model/resource_module.h"
#include "../model/module_globals.h"
#include "dv_app.h"
#include "file_dialogs.h"

namespace {
constexpr UINT kOpenTitle = 11910;
constexpr UINT kOpenTitleOther = 11918;
constexpr UINT kOpenMissing = 30011;
constexpr UINT kOpenMissingCaption = 30012;
constexpr char kOpenFirstFolder[] = "C:\\My Documents";
constexpr char kOpenRootFolder[] = "C:\\";
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

// The buffer starts zeroed, so the result is an empty string if the load writes nothing; the
// load's return value is not checked.
std::string OpenText(UINT id) {
    char text[kPDMessageTextSize] = {};
    PDResource::LoadString(id, text, sizeof text);
    return text;
}

// A missing path returns INVALID_FILE_ATTRIBUTES, which has every bit set, so the directory bit
// alone would report it as a folder. Both tests are needed.
bool OpenIsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Cuts at the last separator of either kind: "C:\Docs\a.kvf" gives "C:\Docs". A bare file name
// gives an empty string, which the caller must not store as a folder.
std::string OpenFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool CDvApp::OpenFileFromDialog(int set) {
    // Any nonzero set becomes 1, so the remembered folders and names are only ever indexed with 0
    // or 1.
    const int which = set ? 1 : 0;
    EnterModuleLoop();
    CDvFileDialog dialog;
    PDPrepareDocumentDialog(dialog);
    dialog.SetDefaultExtension(which == 0 ? "kvf" : nullptr);
    // This is a reference, so the assignment after the dialog updates the member itself.
    std::string& remembered = m_openFolders[which];
    if (remembered.empty()) {
        remembered = OpenIsFolder(kOpenFirstFolder) ? kOpenFirstFolder : kOpenRootFolder;
    }
    dialog.SetInitialFolder(remembered.c_str());
    dialog.SetFileName(m_openNames[which].c_str());
    const std::string title = OpenText(which ? kOpenTitleOther : kOpenTitle);
    const bool chosen = dialog.Run(PDGetModuleInstance(), DialogOwner(), title.c_str(), kOpenFlags, true) != 0;
    // Leaves the module loop before the first return, so a cancelled dialog still balances
    // EnterModuleLoop.
    ExitModuleLoop();
    if (!chosen) {
        return false;
    }
    const std::string path = dialog.m_path;
    // Name and folder are stored before the privilege check, so a refused request still starts the
    // next dialog from this choice.
    m_openNames[which] = path;
    if (const std::string folder = OpenFolderOf(path); !folder.empty()) {
        remembered = folder;
    }
    if (!HasPrivilege(kPDPrivilegeOpen)) {
        return false;
    }
    // The file can vanish after the dialog has accepted it. The name is then forgotten, but its
    // folder stays remembered.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowMessage(kOpenMissing, kOpenMissingCaption, 0, path.c_str());
        m_openNames[which].clear();
        return false;
    }
    PDDebugInfo("Open file %s from the open dialog", path.c_str());
    CDvOpenRequest request;
    request.path = path.c_str();
    request.local = 1;
    return OpenDocumentFile(request) != 0;
}

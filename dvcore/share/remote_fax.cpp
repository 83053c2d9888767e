// The fax exchange: a local window's requests go into the session, the answers come back
// to it as copy-data messages, and fax documents arrive as files that open as documents.
#include <algorithm>
#include <cstdio>
#include <string>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

constexpr WORD kFaxPriority = 2;
constexpr UINT kFaxWriteFailedId = 11726;
constexpr DWORD kFaxNoticeKind = 10;
constexpr int kFaxEventsOpened[] = {10145, 10123};

// The window of the last request; null until one is made.
HWND g_faxWindow = nullptr;
int g_faxCounter = 0;

enum : DWORD {
    kFaxDocumentOpenDelete = 0,
    kFaxDocumentKeep = 2,
    kFaxDocumentOpen = 3,
};

// The last part of a peer's path: a plain file name, or empty when there is none.
std::string PlainName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return {};
    }
    return name;
}

std::string ModuleFolder() {
    char own[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(PDGetModuleInstance(), own, MAX_PATH);
    std::string path(own, length < MAX_PATH ? length : 0);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

void CDvRemoteView::ResetFaxCounter() {
    g_faxCounter = 0;
    g_faxWindow = nullptr;
}

void CDvRemoteView::OnFaxRequest(const CDvFaxRequest& request) {
    PDDebugInfo("CDvRemoteView::OnFaxRequest");
    g_faxWindow = request.window;
    CPDFaxRequestPdu message;
    message.m_value = request.value;
    message.m_text1 = request.text1;
    message.m_text2 = request.text2;
    message.m_text3 = request.text3;
    Queue(message, kFaxPriority, 0);
}

void CDvRemoteView::SendFaxStatus(DWORD status) {
    CPDFaxStatusPdu message;
    message.m_status = status;
    Queue(message, kFaxPriority, 0);
}

void CDvRemoteView::SendFaxMessage(const char* text) {
    CPDFaxMessagePdu message;
    message.m_text = text ? text : "";
    Queue(message, kFaxPriority, 0);
}

void CDvRemoteView::SendFaxInfo(DWORD a, DWORD b, const char* text) {
    CPDFaxInfoPdu message;
    message.m_a = m_enroll.ownNode;
    message.m_b = a;
    message.m_c = b;
    message.m_text = text ? text : "";
    Queue(message, kFaxPriority, 0);
}

void CDvRemoteView::SendFaxNotice(DWORD value) {
    CPDFaxDataPdu message;
    message.m_kind = kFaxNoticeKind;
    message.m_value = value;
    Queue(message, kFaxPriority, 0);
}

void CDvRemoteView::ToFaxWindow(DWORD id, const void* data, DWORD size) {
    // Only the presenter with a document forwards to a window that asked.
    CPDDocument* document = GetCurrentDocument();
    if (!document || !g_faxWindow || !IsPresenting()) {
        return;
    }
    COPYDATASTRUCT copy{};
    copy.dwData = id;
    copy.cbData = size;
    copy.lpData = const_cast<void*>(data);
    SendMessageA(g_faxWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(GetDesktopWindow()), reinterpret_cast<LPARAM>(&copy));
}

int CDvRemoteView::OnFaxMessageCode(BYTE code, CPDMemArchive& ar) {
    switch (code) {
    case PD_PDU_FAXREQUEST: {
        CPDFaxRequestPdu message;
        message.Read(ar);
        PDDebugInfo("CDvRemoteView::HandleFaxRequest");
        return 0;
    }
    case PD_PDU_FAXSTATUS: {
        CPDFaxStatusPdu message;
        message.Read(ar);
        ToFaxWindow(kDvFaxStatus, &message.m_status, sizeof message.m_status);
        return 0;
    }
    case PD_PDU_FAXMESSAGE: {
        CPDFaxMessagePdu message;
        message.Read(ar);
        std::string text = message.m_text.substr(0, std::min(message.m_text.size(), static_cast<size_t>(kDvFaxTextMax)));
        // The count is the text's without terminator; the bytes carry one.
        ToFaxWindow(kDvFaxText, text.c_str(), static_cast<DWORD>(text.size()));
        return 0;
    }
    case PD_PDU_FAXINFO: {
        CPDFaxInfoPdu message;
        message.Read(ar);
        return 0;
    }
    case PD_PDU_FAXDATA: {
        CPDFaxDataPdu message;
        message.Read(ar);
        if (message.m_kind == kFaxNoticeKind) {
            ToFaxWindow(kDvFaxValue, &message.m_value, sizeof message.m_value);
            return 0;
        }
        OnFaxData(reinterpret_cast<BYTE*>(message.m_data.data()), static_cast<int>(message.m_data.size()),
                  message.m_kind, message.m_value, message.m_text);
        return 0;
    }
    default:
        return 0;
    }
}

void CDvRemoteView::OnFaxData(BYTE* data, int size, DWORD kind, DWORD, const std::string& text) {
    if (kind != kFaxDocumentOpenDelete && kind != kFaxDocumentKeep && kind != kFaxDocumentOpen) {
        return;
    }
    ++g_faxCounter;
    std::string folder = m_faxFolder.empty() ? ModuleFolder() : m_faxFolder;
    std::string path;
    if (kind == kFaxDocumentOpenDelete) {
        char name[32];
        std::snprintf(name, sizeof name, "Fax%d.kvf", g_faxCounter);
        path = folder + "/" + name;
    } else {
        // The peer names the file, never the folder: only its plain name is taken.
        std::string name = PlainName(text);
        path = name.empty() ? std::string() : folder + "/" + name;
    }
    bool written = false;
    if (!path.empty()) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD done = 0;
            written = size == 0 || (WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) &&
                                    done == static_cast<DWORD>(size));
            CloseHandle(file);
            if (!written) {
                DeleteFileA(path.c_str());
            }
        }
    }
    if (!written) {
        // A file that cannot be written is reported and nothing is opened.
        PDMessageBoxId(kFaxWriteFailedId, MB_ICONERROR);
        return;
    }
    CPDDocBase* opened = nullptr;
    if ((kind == kFaxDocumentOpenDelete || kind == kFaxDocumentOpen) && m_faxOpener) {
        // The new document's events go out: it is ours, not a received change.
        --m_applying;
        opened = m_faxOpener(path);
        ++m_applying;
        if (m_sharingHost) {
            for (int event : kFaxEventsOpened) {
                m_sharingHost->RaiseEvent(event, 0);
            }
        }
    }
    if (kind == kFaxDocumentOpenDelete) {
        DeleteFileA(path.c_str());
        // The document opened from it outlives the file: it keeps the path it came from
        // and counts as changed, so that it is saved before it is lost.
        if (opened) {
            std::snprintf(opened->m_path, sizeof opened->m_path, "%s", path.c_str());
            opened->m_changed = 1;
        }
    }
}

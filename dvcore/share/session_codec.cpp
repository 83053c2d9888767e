// Session data encoding through the node controller, over the module's sharing view.
#include <cstring>

#include "../model/archive.h"
#include "../model/memory.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

constexpr int kTextSlack = 5;

// The view is looked up again on each call, so a view that was replaced or cleared counts at once.
// Without a view there is no controller, and the codec calls below then return false or do
// nothing.
IArmNodeController* Controller() {
    CDvRemoteView* view = PDGetSharingView();
    return view ? view->GetNodeController() : nullptr;
}

}  // namespace

IArmNodeController* CDvRemoteView::GetNodeControllerGlobal() {
    return Controller();
}

bool CDvRemoteView::IsDataEncoded() {
    CDvEnrollParams* params = PDGetEnrollParams();
    return params && params->encoded != 0;
}

// The first word of the pair names the conference and the second receives the flags. A failed
// query leaves params->encoded as it was, so the last known answer stays in force.
void CDvRemoteView::QueryEncoding() {
    IArmNodeController* controller = Controller();
    CDvEnrollParams* params = PDGetEnrollParams();
    if (!controller || !params) {
        return;
    }
    uint32_t pair[2] = {params->conferenceId, 0};
    if (controller->Control(kArmControlQueryFlags, pair) == 0) {
        params->encoded = static_cast<BYTE>(pair[1] & kArmFlagEncoded);
    }
}

// This only sends the request. The mark that IsDataEncoded reads changes in QueryEncoding, not
// here.
void CDvRemoteView::SetEncoding(bool on) {
    IArmNodeController* controller = Controller();
    CDvEnrollParams* params = PDGetEnrollParams();
    if (!controller || !params) {
        return;
    }
    uint32_t pair[2] = {params->sessionHandle, kArmFlagEncoded};
    controller->Control(on ? kArmControlEncodingOn : kArmControlEncodingOff, pair);
}

namespace {

using CodecOperation = int (IArmNodeController::*)(uint32_t, uint32_t, const void*, uint32_t*,
                                                   void**, uint32_t);

// Encoding and decoding differ only in the controller's operation.
bool RunCodec(CodecOperation operation, const void* data, int size, void** out, int* outSize) {
    IArmNodeController* controller = Controller();
    if (!data || size <= 0 || !controller || !out || !outSize) {
        return false;
    }
    uint32_t produced = 0;
    *out = nullptr;
    // The enrolment record needs no check of its own: a controller was found, so a view is
    // registered, and the record is part of that view.
    if ((controller->*operation)(PDGetEnrollParams()->sessionHandle, static_cast<uint32_t>(size),
                                 data, &produced, out, 0) != 0) {
        return false;
    }
    *outSize = static_cast<int>(produced);
    return true;
}

}  // namespace

// The buffer put into out comes from the controller and goes back through FreeCodecBuffer, not
// PDFree.
bool CDvRemoteView::EncodeData(const void* data, int size, void** out, int* outSize) {
    return RunCodec(&IArmNodeController::Encode, data, size, out, outSize);
}

bool CDvRemoteView::DecodeData(const void* data, int size, void** out, int* outSize) {
    return RunCodec(&IArmNodeController::Decode, data, size, out, outSize);
}

void CDvRemoteView::FreeCodecBuffer(void* buffer) {
    if (IArmNodeController* controller = Controller()) {
        controller->FreeBuffer(buffer);
    }
}

bool CDvRemoteView::DecodeText(const void* data, int size, char** text) {
    if (!text) {
        return false;
    }
    *text = nullptr;
    void* decoded = nullptr;
    int decodedSize = 0;
    // An operation that succeeds but yields no bytes counts as a failure too, and a buffer that
    // came with it is still given back.
    if (!DecodeData(data, size, &decoded, &decodedSize) || !decoded || decodedSize <= 0) {
        if (decoded) {
            FreeCodecBuffer(decoded);
        }
        return false;
    }
    // Decoded bytes carry no terminator of their own. For 12 decoded bytes the copy has room for
    // 17, and the zero goes to index 12.
    auto* copy = static_cast<char*>(PDAlloc(static_cast<unsigned>(decodedSize) + kTextSlack));
    if (copy) {
        std::memcpy(copy, decoded, static_cast<size_t>(decodedSize));
        copy[decodedSize] = '\0';
    }
    // The controller's buffer is released whether or not the copy could be made, so the caller
    // owns nothing but text.
    FreeCodecBuffer(decoded);
    *text = copy;
    return copy != nullptr;
}

void CDvRemoteView::FreeDecoded(char* text) {
    PDFree(text);
}

void CDvRemoteView::WriteSessionText(CPDArchive& ar, const char* text) {
    DWORD length = text ? static_cast<DWORD>(std::strlen(text)) : 0;
    if (length && IsDataEncoded()) {
        void* encoded = nullptr;
        int size = 0;
        const bool done = EncodeData(text, static_cast<int>(length), &encoded, &size) && encoded && size > 0;
        // When encoding fails, a count of 0 is written and no bytes follow. The archive stays
        // readable, the reader gets an empty text, and the plain text does not end up where
        // encoded bytes are expected.
        const DWORD count = done ? static_cast<DWORD>(size) : 0;
        ar.Write(&count, sizeof count);
        if (done) {
            ar.Write(encoded, size);
        }
        if (encoded) {
            FreeCodecBuffer(encoded);
        }
        return;
    }
    ar.Write(&length, sizeof length);
    if (length) {
        ar.Write(text, static_cast<int>(length));
    }
}

std::string CDvRemoteView::ReadSessionText(CPDArchive& ar, DWORD length) {
    // The caller has already read the length, which may be damaged. With 40 bytes left, a length
    // of 100 gives an empty text before anything is allocated or read.
    if (length == 0 || length > static_cast<DWORD>(ar.GetLength() - ar.GetPosition())) {
        return {};
    }
    std::string bytes(length, '\0');
    if (ar.Read(bytes.data(), static_cast<int>(length)) != static_cast<int>(length)) {
        return {};
    }
    if (IsDataEncoded()) {
        char* text = nullptr;
        if (!DecodeText(bytes.data(), static_cast<int>(length), &text)) {
            return {};
        }
        std::string decoded(text);
        FreeDecoded(text);
        return decoded;
    }
    // Up to the first zero byte, as the sender's text ended there.
    return std::string(bytes.c_str());
}

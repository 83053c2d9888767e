// Face character sets: the Japanese fallback faces, then enumeration with a cache.
#include "face_charsets.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kFaceNullCharset = 1;
constexpr int kFaceShiftJis = 128;
constexpr int kFaceNoCharset = 255;
// Longest face kept of the enumerated list.
constexpr size_t kFaceKeepMax = 255;

// "MS PGothic" and the same name in its two double-byte spellings.
constexpr unsigned char kFaceGothicA5[] = {0xA3, 0xCD, 0xA3, 0xD3, 0x20, 0xA3, 0xD0, 0xA5,
                                           0xB4, 0xA5, 0xB7, 0xA5, 0xC3, 0xA5, 0xAF, 0};
constexpr unsigned char kFaceGothicAB[] = {0xA3, 0xCD, 0xA3, 0xD3, 0x20, 0xA3, 0xD0, 0xAB,
                                           0xB4, 0xAB, 0xB7, 0xAB, 0xC3, 0xAB, 0xAF, 0};

bool IsGothicFace(const char* face) {
    return std::strcmp(face, "MS PGothic") == 0 || std::strcmp(face, reinterpret_cast<const char*>(kFaceGothicA5)) == 0 ||
           std::strcmp(face, reinterpret_cast<const char*>(kFaceGothicAB)) == 0;
}

struct FaceMatch {
    int charset = -1;
    int type = 0;
};

int CALLBACK FaceFirstProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
    reinterpret_cast<FaceMatch*>(param)->charset = font->lfCharSet;
    return 0;
}

int CALLBACK FaceLastTypeProc(const LOGFONTA*, const TEXTMETRICA*, DWORD type, LPARAM param) {
    reinterpret_cast<FaceMatch*>(param)->type = static_cast<int>(type);
    return 1;
}

int CALLBACK FaceListProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::string>*>(param);
    faces->emplace_back(font->lfFaceName, strnlen(font->lfFaceName, std::min<size_t>(LF_FACESIZE, kFaceKeepMax)));
    return 1;
}

// Enumerates with the screen DC; face null or empty lists every face.
void EnumerateFaces(const char* face, int charset, FONTENUMPROCA proc, LPARAM param) {
    LOGFONTA wanted{};
    wanted.lfCharSet = static_cast<BYTE>(charset);
    if (face) {
        std::strncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    }
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(screen, &wanted, proc, param, 0);
    ReleaseDC(nullptr, screen);
}

}  // namespace

bool CDvFaceCharsets::IsFontInstalled(const char* face) {
    if (!face) {
        return false;
    }
    if (!m_facesRead) {
        m_facesRead = true;
        ++m_enumerations;
        EnumerateFaces(nullptr, DEFAULT_CHARSET, FaceListProc, reinterpret_cast<LPARAM>(&m_faces));
    }
    return std::find(m_faces.begin(), m_faces.end(), face) != m_faces.end();
}

int CDvFaceCharsets::FirstMatch(const char* face, int charset) {
    FaceMatch match;
    ++m_enumerations;
    EnumerateFaces(face, charset, FaceFirstProc, reinterpret_cast<LPARAM>(&match));
    return match.charset;
}

int CDvFaceCharsets::GetFaceCharset(const char* face, int requested) {
    if (!face) {
        return kFaceNullCharset;
    }
    if (IsGothicFace(face)) {
        return kFaceShiftJis;
    }
    // Keyed by the requested set, so that a face answered with another set is not
    // enumerated and cached again on every call.
    for (const Entry& entry : m_cache) {
        if (entry.face == face && entry.requested == requested) {
            return entry.charset;
        }
    }
    int charset = FirstMatch(face, DEFAULT_CHARSET);
    if (charset < 0) {
        // Any face of the requested set stands in.
        charset = FirstMatch(nullptr, requested);
    }
    if (charset < 0) {
        charset = kFaceNoCharset;
    }
    m_cache.push_back(Entry{face, requested, charset});
    return charset;
}

int QueryFontFamily(const char* face, int charset) {
    FaceMatch match;
    EnumerateFaces(face, charset, FaceLastTypeProc, reinterpret_cast<LPARAM>(&match));
    return match.type;
}

// The character set a font face is used with, found by enumerating the installed faces once
// and cached per face and requested set.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CDvFaceCharsets {
public:
    // Case-sensitive lookup among the faces of the screen DC, enumerated on the first call.
    bool IsFontInstalled(const char* face);
    // The set to draw the face in: 1 for null, 128 for the Japanese gothic faces, else the
    // set of the first matching face (any set, then the requested one), 255 when none.
    int GetFaceCharset(const char* face, int requested);
    // How often fonts were enumerated; the fast paths do without.
    int GetEnumerationCount() const { return m_enumerations; }

private:
    struct Entry {
        std::string face;
        int requested = 0;
        int charset = 0;
    };
    int FirstMatch(const char* face, int charset);
    std::vector<Entry> m_cache;
    std::vector<std::string> m_faces;
    bool m_facesRead = false;
    int m_enumerations = 0;
};

// The font type of the last family enumerated for the face in the set; 0 when none.
int QueryFontFamily(const char* face, int charset);

#include "orv_string.h"

#include <cstring>

int ORVString::Replace(const char* from, const char* to) {
    if (!from || !*from)
        return 0;
    const size_t fromLength = std::strlen(from);
    const std::string replacement = to ? to : "";
    int count = 0;
    std::string out;
    size_t pos = 0;
    // Matches don't overlap: replacing "aa" in "aaa" hits at 0, resumes at 2 and keeps the last
    // "a".
    for (size_t hit; (hit = m_text.find(from, pos, fromLength)) != std::string::npos; pos = hit + fromLength) {
        out.append(m_text, pos, hit - pos);
        out += replacement;
        ++count;
    }
    // Without a match the text is left untouched; otherwise the tail after the last match is still
    // to be copied.
    if (count) {
        out.append(m_text, pos, std::string::npos);
        m_text = std::move(out);
    }
    return count;
}

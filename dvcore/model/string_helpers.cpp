// Null-safe string operations, the URL splitter and the title made from a URL.
#include "string_helpers.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// Provides bounded and null-tolerant C string helpers, and on top of them splits URLs into parts
// and turns a URL into a readable title. PDParseUrl chains the splitters: scheme, host, path and
// query first, then host into name and port, then path into folder and file. The parts go through
// CopyPart, so each output buffer must hold kPDUrlPartSize bytes. PDMakeTitleFromUrl picks one of
// these parts, or a slice of the URL, and tidies its letter case.
constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kFileScheme = "file";
constexpr std::string_view kWebPrefix = "http://";
constexpr std::string_view kWww = "www.";
// The path title skips a scheme such as "http://".
constexpr size_t kPathTitleStart = 7;
constexpr int kEllipsisLength = 3;
constexpr int kMaxIPv4Part = 255;

// Copies a view into a caller's part buffer, cut to the buffer.
void CopyPart(char* out, std::string_view text) {
    // A null buffer means that the caller does not want this part.
    if (!out) {
        return;
    }
    size_t n = text.size() < static_cast<size_t>(kPDUrlPartSize - 1) ? text.size() : kPDUrlPartSize - 1;
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) {
        std::memcpy(out, text.data(), n);
    }
    out[n] = '\0';
}

// The length of -1 compares up to the end of the shorter text, case-sensitively. An empty scheme
// therefore counts as a file too, which sends addresses without a scheme to the file and host
// branches of PDMakeTitleFromUrl.
bool SchemeIsFile(const char* scheme) {
    return pd_strnequal(scheme, kFileScheme.data(), -1);
}

// Only the last extension goes: a.b.c becomes a.b. A name whose sole dot comes first, such as
// .profile, stays whole.
std::string_view WithoutExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string_view LastItem(std::string_view folder) {
    size_t slash = folder.rfind('/');
    return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}
}  // namespace

// The size counts the terminator, so abcdef with size 4 gives abc. A negative size copies
// everything, and size 0 still writes the terminator, so dst needs at least one byte.
char* pd_lstrcpyn(char* dst, const char* src, int size) {
    if (!dst || !src) {
        return nullptr;
    }
    size_t len = std::strlen(src);
    size_t n = len;
    if (size >= 0 && static_cast<size_t>(size) <= len + 1) {
        n = size > 0 ? static_cast<size_t>(size) - 1 : 0;
    }
    // memmove allows dst and src to overlap.
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return dst;
}

// The size is that of the whole dst buffer, not the room left in it: abc plus defg with size 6
// gives abcde. Joining in a separate string first lets src point into dst.
char* pd_lstrcatn(char* dst, int size, const char* src) {
    if (!dst || !src || size <= 0) {
        return nullptr;
    }
    std::string joined(dst);
    joined += src;
    return pd_lstrcpyn(dst, joined.c_str(), size);
}

int pd_snprintf(char* buf, int size, const char* format, ...) {
    if (!buf || !format || size <= 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a value of size or more means
    // it was cut. The cut text stays in buf, and the caller learns of it by -1.
    if (n < 0 || n >= size) {
        buf[size - 1] = '\0';
        return -1;
    }
    return n;
}

int pd_lstrlen(const char* s) {
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

char* pd_strrchr(const char* s, int c) {
    return const_cast<char*>(std::strrchr(s, c));
}

char* pd_strcat(char* dst, const char* src) {
    return std::strcat(dst, src);
}

// A null equals only another null. With a negative n either text may be a prefix of the other:
// file and files are equal for -1 but differ for 5.
bool pd_strnequal(const char* a, const char* b, int n) {
    if (!a || !b) {
        return !a && !b;
    }
    if (n < 0) {
        size_t la = std::strlen(a);
        size_t lb = std::strlen(b);
        n = static_cast<int>(la < lb ? la : lb);
    }
    return std::strncmp(a, b, static_cast<size_t>(n)) == 0;
}

const char* pd_strstr_range(const char* s, const char* pattern, const char* limit) {
    // An empty pattern finds nothing here, where std::strstr would return s.
    if (!s || !pattern || !*s || !*pattern || limit < s) {
        return nullptr;
    }
    return std::strstr(s, pattern);
}

const char* pd_strstr(const char* s, const char* pattern, int length) {
    if (!s || length < 0) {
        return nullptr;
    }
    return pd_strstr_range(s, pattern, s + length);
}

namespace {
// Last occurrence of pattern in s that ends at or before index end.
const char* FindLastEndingBy(const char* s, const char* pattern, size_t end) {
    if (!s || !pattern || !*s || !*pattern) {
        return nullptr;
    }
    std::string_view text(s);
    if (end > text.size()) {
        return nullptr;
    }
    // Cutting the text first makes the whole match lie before end: in abcabc with end 5 the second
    // abc is incomplete, so the first one is found.
    size_t at = text.substr(0, end).rfind(pattern);
    return at == std::string_view::npos ? nullptr : s + at;
}
}  // namespace

const char* pd_strrstr(const char* s, const char* pattern, const char* end) {
    if (!s) {
        return nullptr;
    }
    size_t len = std::strlen(s);
    if (!end) {
        return FindLastEndingBy(s, pattern, len);
    }
    // The end pointer must lie within s or on its terminator; null stands for the terminator.
    if (end < s || end > s + len) {
        return nullptr;
    }
    return FindLastEndingBy(s, pattern, static_cast<size_t>(end - s));
}

// Here n is the number of characters left out at the end of s, and a negative n leaves out none.
// An n equal to the length searches an empty text and finds nothing.
const char* pd_strrstr_n(const char* s, const char* pattern, int n) {
    if (!s) {
        return nullptr;
    }
    size_t len = std::strlen(s);
    if (n < 0) {
        return FindLastEndingBy(s, pattern, len);
    }
    if (static_cast<size_t>(n) > len) {
        return nullptr;
    }
    return FindLastEndingBy(s, pattern, len - static_cast<size_t>(n));
}

const WORD* pd_wmemchr(const WORD* array, WORD value, int count) {
    if (!array) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        if (array[i] == value) {
            return array + i;
        }
    }
    return nullptr;
}

// On a match the count becomes the number of elements from the match on, with the match included:
// a hit at index 2 of 5 leaves 3. To search further, a caller must step past the match and lower
// the count by one. Without a match the count is unchanged.
const WORD* pd_wmemchr_rest(const WORD* array, WORD value, int* count) {
    if (!count) {
        return nullptr;
    }
    const WORD* found = pd_wmemchr(array, value, *count);
    if (found) {
        *count -= static_cast<int>(found - array);
    }
    return found;
}

void pd_strreplacechar(char* s, char from, char to) {
    for (; s && *s; ++s) {
        if (*s == from) {
            *s = to;
        }
    }
}

void pd_strlwr(char* s) {
    if (!s) {
        return;
    }
    for (size_t i = std::strlen(s); i > 0; --i) {
        pd_tolower_char(&s[i - 1]);
    }
}

// The cast to unsigned char matters for bytes above 127: where char is signed they would reach
// toupper as negative values, which it does not accept.
void pd_toupper_char(char* c) {
    if (c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
}

void pd_tolower_char(char* c) {
    if (c) {
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
}

// Anything that stat can reach counts, folders included.
bool PDFileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

// Zero stands for an empty file as well as for one that cannot be examined.
DWORD PDGetFileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        return 0;
    }
    return static_cast<DWORD>(st.st_size);
}

bool PDSplitUrl(const char* url, char* scheme, char* host, char* path, char* query) {
    // Clearing every part first lets the early returns below leave the rest empty.
    for (char* part : {scheme, host, path, query}) {
        CopyPart(part, {});
    }
    if (!url) {
        return true;
    }
    std::string_view rest(url);
    size_t sep = rest.find(kSchemeSeparator);
    if (sep != std::string_view::npos) {
        CopyPart(scheme, rest.substr(0, sep));
        rest = rest.substr(sep + kSchemeSeparator.size());
        if (SchemeIsFile(scheme)) {
            // A file URL has no host or query here: all that follows the separator is the path,
            // question marks included.
            CopyPart(path, rest);
            return true;
        }
    }
    size_t slash = rest.find('/');
    // Without a slash a query is not looked for, so a question mark stays in the host.
    if (slash == std::string_view::npos) {
        CopyPart(host, rest);
        return true;
    }
    CopyPart(host, rest.substr(0, slash));
    rest = rest.substr(slash + 1);
    size_t mark = rest.find('?');
    if (mark == std::string_view::npos) {
        CopyPart(path, rest);
    } else {
        CopyPart(path, rest.substr(0, mark));
        CopyPart(query, rest.substr(mark + 1));
    }
    return true;
}

bool PDSplitHostPort(const char* hostPort, char* host, char* port) {
    CopyPart(host, {});
    CopyPart(port, {});
    if (!hostPort || !*hostPort) {
        return false;
    }
    std::string_view text(hostPort);
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        CopyPart(host, text);
    } else {
        CopyPart(host, text.substr(0, colon));
        CopyPart(port, text.substr(colon + 1));
    }
    return true;
}

bool PDSplitPathFile(const char* path, char* folder, char* file) {
    CopyPart(folder, {});
    CopyPart(file, {});
    if (!path || !*path) {
        return false;
    }
    std::string_view text(path);
    // A dot anywhere in the path makes the last item a file, even if the dot is in a folder name:
    // v1.2/docs gives folder v1.2 and file docs. Without a dot the whole path is a folder, less
    // one trailing slash.
    if (text.find('.') != std::string_view::npos) {
        size_t slash = text.rfind('/');
        if (slash == std::string_view::npos) {
            CopyPart(file, text);
        } else {
            CopyPart(folder, text.substr(0, slash));
            CopyPart(file, text.substr(slash + 1));
        }
    } else {
        if (text.back() == '/') {
            text.remove_suffix(1);
        }
        CopyPart(folder, text);
    }
    return true;
}

bool PDParseUrl(const char* url, char* scheme, char* host, char* port, char* folder, char* file, char* query) {
    char hostPort[kPDUrlPartSize];
    char path[kPDUrlPartSize];
    CopyPart(port, {});
    CopyPart(folder, {});
    CopyPart(file, {});
    if (!url || !*url) {
        // The null URL makes PDSplitUrl clear the scheme, host and query, so a failed parse leaves
        // every part empty.
        PDSplitUrl(nullptr, scheme, host, nullptr, query);
        return false;
    }
    PDSplitUrl(url, scheme, hostPort, path, query);
    PDSplitHostPort(hostPort, host, port);
    PDSplitPathFile(path, folder, file);
    return true;
}

bool PDIsDottedIPv4(const char* host) {
    if (!host) {
        return false;
    }
    std::string_view text(host);
    int parts = 0;
    while (true) {
        size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        ++parts;
        if (parts > 4) {
            return false;
        }
        bool digitsOnly = !part.empty();
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                digitsOnly = false;
                break;
            }
            value = value * 10 + (c - '0');
            // Checking after each digit also keeps value small: it is at most 255 before the next
            // step, so it cannot pass 2559.
            if (value > kMaxIPv4Part) {
                return false;
            }
        }
        if (parts < 4 && !digitsOnly) {
            return false;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        text = text.substr(dot + 1);
    }
    return parts == 4;
}

// The result points into host, so its distance from the start is the length of the name without
// the suffix. The comparison is case-sensitive.
const char* PDFindDomainSuffix(const char* host) {
    static constexpr const char* kSuffixes[] = {".com", ".net", ".org", ".gov", ".edu", ".tv", ".cc"};
    if (!host) {
        return nullptr;
    }
    std::string_view text(host);
    for (const char* suffix : kSuffixes) {
        if (text.ends_with(suffix)) {
            return host + text.size() - std::strlen(suffix);
        }
    }
    return nullptr;
}

char* PDMakeTitleFromUrl(const char* url, char* out) {
    if (!url || !out) {
        return out;
    }
    std::string_view source(url);
    // A network path is not split as a URL: its last item without the extension is the title, so
    // \\server\share\Plan.ppt ends up as plan.
    if (source.starts_with("\\\\")) {
        size_t sep = source.find_last_of("/\\");
        std::string_view name = source.substr(sep + 1);
        CopyPart(out, WithoutExtension(name));
    } else {
        std::string converted(source);
        // One character replaces one, so the length stays the same and offsets into the text
        // remain valid.
        pd_strreplacechar(converted.data(), '\\', '/');
        char scheme[kPDUrlPartSize], host[kPDUrlPartSize], port[kPDUrlPartSize];
        char folder[kPDUrlPartSize], file[kPDUrlPartSize], query[kPDUrlPartSize];
        if (!PDParseUrl(converted.c_str(), scheme, host, port, folder, file, query)) {
            CopyPart(out, source);
            return out;
        }
        if (!SchemeIsFile(scheme)) {
            // A text too short to hold the skipped scheme gives nothing to copy.
            std::string_view text(converted);
            size_t dot = text.rfind('.');
            if (text.size() > kPathTitleStart && (dot == std::string_view::npos || dot >= kPathTitleStart)) {
                size_t end = dot == std::string_view::npos ? text.size() : dot;
                CopyPart(out, text.substr(kPathTitleStart, end - kPathTitleStart));
            }
        } else if (*file) {
            CopyPart(out, WithoutExtension(file));
        } else if (!*host || (PDIsDottedIPv4(host) && (*folder || *query))) {
            CopyPart(out, *folder ? LastItem(folder) : std::string_view(query));
        } else {
            std::string_view name(host);
            size_t www = name.find(kWww);
            if (www != std::string_view::npos) {
                name = name.substr(www + kWww.size());
            }
            std::string cut(name);
            if (const char* suffix = PDFindDomainSuffix(cut.c_str())) {
                cut.resize(static_cast<size_t>(suffix - cut.c_str()));
            }
            CopyPart(out, cut);
        }
    }
    pd_strlwr(out);
    if (std::string_view(out).starts_with(kWebPrefix)) {
        pd_toupper_char(&out[0]);
        for (char* c = out; *c; ++c) {
            if (*c == '.' && c[1]) {
                pd_toupper_char(c + 1);
            }
        }
    }
    return out;
}

// The maximum counts bytes without the terminator, and the result is always shorter than the text
// was, so it fits the same buffer. With a maximum of 10, abcdefghijkl becomes abcdefg...
void PDTruncateWithEllipsis(char* s, int maximum) {
    if (!s || static_cast<int>(std::strlen(s)) <= maximum) {
        return;
    }
    // There is no room for the dots here, so the text is just cut; a negative maximum empties it.
    if (maximum < kEllipsisLength) {
        s[maximum > 0 ? maximum : 0] = '\0';
        return;
    }
    int limit = maximum - kEllipsisLength;
    int i = 0;
    while (i < limit) {
        // A byte with its high bit set is taken as the first of a two-byte character, so the cut
        // does not split a pair. If such a pair would cross the limit, the result is one byte
        // shorter than maximum.
        int step = (static_cast<unsigned char>(s[i]) & 0x80) ? 2 : 1;
        if (i + step > limit) {
            break;
        }
        i += step;
    }
    std::memcpy(s + i, "...", kEllipsisLength);
    s[i + kEllipsisLength] = '\0';
}

// The caller's text is changed to upper case whether or not it matches. A leading dot is optional:
// .pptx and potx are accepted, ppt is not.
bool PDIsOpenXmlPresentationExt(char* type) {
    if (!type) {
        return false;
    }
    for (char* c = type; *c; ++c) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    const char* name = type[0] == '.' ? type + 1 : type;
    for (const char* known : {"PPTX", "PPSX", "PPTM", "PPSM", "POTX"}) {
        if (std::strcmp(name, known) == 0) {
            return true;
        }
    }
    return false;
}

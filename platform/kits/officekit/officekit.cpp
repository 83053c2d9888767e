/*
 * Serves the COM class PowerPoint.Application by passing automation calls to a helper process that
 * drives soffice. OfficeLink owns the processes, the socket and a temporary directory, and
 * exchanges one line of JSON for another. Each OfficeObject stands for one object the helper knows
 * by number: GetIDsOfNames gets member ids from the link, and Invoke writes the arguments as a
 * request and turns the answer into a VARIANT, or into a further OfficeObject. All objects share
 * the link through a shared_ptr, so the processes end with the last object or at the first failed
 * exchange. OfficeKitRegister comes first, since it makes the class known.
 */
#include "officekit.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/file.h"
#include "win32/registry.h"
#include <windows.h>

const CLSID CLSID_PDOfficeApplication = {0x91493441, 0x5a91, 0x11cf, {0x87, 0x00, 0x00, 0xaa, 0x00, 0x60, 0x26, 0x3b}};

namespace {

// An answer line longer than this is a broken helper, not a value.
constexpr size_t kOfficeMaxLine = 16u << 20;
// Covers the whole start, from the fork to the helper's first line with the office's process id.
constexpr int kOfficeStartMs = 180000;
// Bounds the wait for one answer. Running over it ends the link, since a late answer would
// otherwise be taken for that of the next request.
constexpr int kOfficeCallMs = 60000;
// How long a stop waits for the office's processes to be gone after they are killed.
constexpr int kOfficeGoneMs = 5000;
// A vector answer longer than this is a broken helper, not a value.
constexpr size_t kOfficeMaxValues = 1u << 16;

// One value of an answer line: {"t": ..., "v": ..., "c": ..., "e": ..., "m": ...}.
struct OfficeAnswer {
    // `t` selects the result type, `c` is the kind of a returned object and `e` is empty on
    // success. `f` lists socket paths one per line, and `p` carries a file name's bytes as hex. A
    // quoted "v" lands in `text`, a bare number in `number`.
    std::string t, c, e, m, f, p, text;
    double number = 0;
    bool has = false;
};

// Expects a code point up to 0x10FFFF that is no surrogate; the callers replace those first. For
// example 0x20AC takes the three-byte branch and gives E2 82 AC.
void officeAppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A JSON string of UTF-16 text; lone surrogates become U+FFFD.
void officeQuoteWide(std::string& out, const WCHAR* s, size_t n) {
    out.push_back('"');
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins the two halves: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra increment then skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp == '"' || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x20) {
            // Control characters must be escaped in JSON, and a raw newline would also end the
            // request early, because the protocol is one line per message.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            officeAppendUtf8(out, cp);
        }
    }
    out.push_back('"');
}

void officeQuote(std::string& out, const std::string& s) {
    std::u16string w;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a
    // different character.
    for (unsigned char c : s) w.push_back(c);  // names are ASCII
    officeQuoteWide(out, w.data(), w.size());
}

// Reads a JSON string at `at` (after the opening quote) as UTF-8.
bool officeParseString(const std::string& in, size_t& at, std::string& out) {
    // On success `at` stands just past the closing quote. On failure `at` and `out` are left
    // part-way, so the caller has to give up the whole line.
    out.clear();
    while (at < in.size()) {
        char c = in[at++];
        if (c == '"') return true;
        if (c != '\\') {
            // Bytes outside escapes pass through unchecked; malformed UTF-8 is dealt with later in
            // officeWideFromUtf8.
            out.push_back(c);
            continue;
        }
        if (at >= in.size()) return false;
        char e = in[at++];
        switch (e) {
            case '"': case '\\': case '/': out.push_back(e); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto hex4 = [&](uint32_t& v) {
                    // All four digits must be present before any is read, so a cut-off escape
                    // fails without running past the text.
                    if (at + 4 > in.size()) return false;
                    v = 0;
                    for (int k = 0; k < 4; ++k) {
                        char h = in[at++];
                        v <<= 4;
                        if (h >= '0' && h <= '9') v |= static_cast<uint32_t>(h - '0');
                        else if (h >= 'a' && h <= 'f') v |= static_cast<uint32_t>(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') v |= static_cast<uint32_t>(h - 'A' + 10);
                        else return false;
                    }
                    return true;
                };
                uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && at + 1 < in.size() && in[at] == '\\' && in[at + 1] == 'u') {
                    size_t back = at;
                    at += 2;
                    uint32_t lo;
                    if (hex4(lo) && lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    else at = back;
                }
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                officeAppendUtf8(out, cp);
                break;
            }
            default: return false;
        }
    }
    return false;
}

// The helper's answers are flat objects of strings and numbers.
bool officeParseAnswer(const std::string& in, OfficeAnswer& a) {
    size_t at = 0;
    auto skip = [&] {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\t' || in[at] == '\r')) ++at;
    };
    skip();
    if (at >= in.size() || in[at++] != '{') return false;
    skip();
    // An empty object is a valid answer: no error, no type and no value.
    if (at < in.size() && in[at] == '}') return true;
    for (;;) {
        skip();
        if (at >= in.size() || in[at++] != '"') return false;
        std::string key, text;
        if (!officeParseString(in, at, key)) return false;
        skip();
        if (at >= in.size() || in[at++] != ':') return false;
        skip();
        if (at >= in.size()) return false;
        bool isText = false;
        double number = 0;
        if (in[at] == '"') {
            ++at;
            if (!officeParseString(in, at, text)) return false;
            isText = true;
        } else {
            // c_str() ends in a null, so strtod stops inside the line. It also accepts "inf" and
            // "nan", which the finite check rejects; true, null and nested values fail because no
            // number is found.
            const char* start = in.c_str() + at;
            char* end = nullptr;
            number = std::strtod(start, &end);
            if (end == start || !std::isfinite(number)) return false;
            at += static_cast<size_t>(end - start);
        }
        // Unknown keys are passed over without an error. A number given for one of the text keys
        // leaves that field empty.
        if (key == "t") a.t = text;
        else if (key == "c") a.c = text;
        else if (key == "e") a.e = text;
        else if (key == "m") a.m = text;
        else if (key == "f") a.f = text;
        else if (key == "p") a.p = text;
        else if (key == "v") {
            a.has = true;
            if (isText) a.text = text;
            else a.number = number;
        }
        skip();
        if (at >= in.size()) return false;
        char c = in[at++];
        // Whatever follows the closing brace on the line is ignored.
        if (c == '}') return true;
        if (c != ',') return false;
    }
}

std::u16string officeWideFromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        // The leading bits of the first byte give the sequence length; 0 marks a byte that cannot
        // start one.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
        } else {
            cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
            bool good = true;
            for (size_t k = 1; k < len; ++k) {
                auto cb = static_cast<unsigned char>(s[i + k]);
                if ((cb >> 6) != 2) good = false;
                cp = (cp << 6) | (cb & 0x3Fu);
            }
            // A broken sequence costs one byte and one U+FFFD, and decoding resumes at the next
            // byte. So C3 41 becomes U+FFFD followed by "A", and the letter is not lost.
            i += good ? len : 1;
            if (!good || cp > 0x10FFFF) cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Callback for nftw, where a nonzero return ends the walk, so the first entry that cannot be
// removed stops the cleanup.
int officeRemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Lets bytes that may not be valid UTF-8 travel in a JSON string: the byte E9 becomes "e9".
std::string officeHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// File names: a caller names a file by its ANSI name widened through the ANSI code page, and the
// file system names it by those bytes, which need not be UTF-8. The bytes of a text, when the
// code page holds every character of it; empty when not.
std::string officeAnsiBytes(const WCHAR* text, size_t n) {
    // The conversion takes its length as an int, and a length of 0 is an error to it, so both are
    // turned away first.
    if (n == 0 || n > 0x7FFFFFFF) return {};
    BOOL defaulted = FALSE;
    // This first call only measures. Best-fit mapping is off because a lookalike character would
    // name a different file; `defaulted` tells that some character had no place in the code page.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(n), nullptr, 0, nullptr,
                                         &defaulted);
    if (size <= 0 || defaulted) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(n), bytes.data(), size, nullptr,
                        &defaulted);
    return defaulted ? std::string() : bytes;
}

// The bytes of a hex string (two digits a byte); false for anything else.
bool officeHexBytes(const std::string& hex, std::vector<BYTE>& out) {
    // An empty string is valid and gives no bytes. On false `out` may be partly filled and must
    // not be used.
    if (hex.size() % 2) return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    out.resize(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<BYTE>(high << 4 | low);
    }
    return true;
}

// A copy puts the program's picture of what was copied on this process's clipboard, as a
// Windows metafile picture: a file's placeable header gives the picture's size (0.01 mm) and is
// not part of the metafile. False when the bytes are no metafile or the clipboard is not to be had.
bool officeClipboardMetafile(const std::vector<BYTE>& file) {
    // Size of the placeable header. The length is tested before its fields are read, and a file
    // without the header is used from its first byte with the extents left at 0.
    constexpr size_t kPlaceable = 22;
    METAFILEPICT picture{MM_ANISOTROPIC, 0, 0, nullptr};
    size_t start = 0;
    if (file.size() >= kPlaceable && file[0] == 0xD7 && file[1] == 0xCD && file[2] == 0xC6 && file[3] == 0x9A) {
        // Fields are little-endian and signed, since the corners of the bounding box may be
        // negative.
        auto word = [&](size_t at) { return static_cast<int16_t>(file[at] | file[at + 1] << 8); };
        const int width = word(10) - word(6), height = word(12) - word(8);
        const int inch = static_cast<uint16_t>(word(14));
        if (inch > 0 && width > 0 && height > 0) {
            // Converts units to hundredths of a millimetre at 2540 per inch: a width of 720 with
            // 1440 units per inch gives 1270, which is 12.7 mm.
            picture.xExt = static_cast<LONG>(static_cast<int64_t>(width) * 2540 / inch);
            picture.yExt = static_cast<LONG>(static_cast<int64_t>(height) * 2540 / inch);
        }
        start = kPlaceable;
    }
    if (file.size() - start > std::numeric_limits<UINT>::max()) return false;
    picture.hMF = SetMetaFileBitsEx(static_cast<UINT>(file.size() - start), file.data() + start);
    if (!picture.hMF) return false;
    // The clipboard takes movable global memory, so the picture goes into such a block and not
    // straight from the stack.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof picture);
    void* at = block ? GlobalLock(block) : nullptr;
    if (!at || !OpenClipboard(nullptr)) {
        if (block) GlobalFree(block);
        DeleteMetaFile(picture.hMF);
        return false;
    }
    std::memcpy(at, &picture, sizeof picture);
    GlobalUnlock(block);
    // Must come before the new data is set, as it throws away what the clipboard held.
    EmptyClipboard();
    // From here the clipboard owns the block and the metafile.
    const bool put = SetClipboardData(CF_METAFILEPICT, block) != nullptr;
    CloseClipboard();
    // A refused block was not taken over, so both it and the metafile still have to be freed here.
    if (!put) {
        GlobalFree(block);
        DeleteMetaFile(picture.hMF);
    }
    return put;
}

// The helper process and the soffice it started: one per Application.
class OfficeLink {
public:
    // Runs when the last OfficeObject sharing the link is gone.
    ~OfficeLink() { stop(); }

    // Makes the temporary directory, forks the helper on one end of a socket pair and waits for
    // its ready line. After a false return the link is of no use; the directory and whatever else
    // was made are cleared by stop(), at the latest from the destructor.
    bool start() {
        const char* helper = std::getenv("PD_OFFICE_HELPER");
        if (!helper || !*helper) helper = PD_OFFICE_HELPER_DEFAULT;
        const char* python = std::getenv("PD_OFFICE_PYTHON");
        if (!python || !*python) python = "/usr/bin/python3";
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pdoffice.XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // null-terminated copy.
        std::vector<char> dir(pattern.begin(), pattern.end());
        dir.push_back(0);
        if (!mkdtemp(dir.data())) return false;
        m_profile = dir.data();
        int fds[2];
        // Close-on-exec keeps the parent's end out of the helper, which would otherwise hold its
        // own peer open and not notice that the parent is gone. The dup2 copies below do not
        // inherit the flag and survive the exec.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
        pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid == 0) {
            // The helper reads requests on standard input and writes answers on standard output,
            // both on the same socket.
            dup2(fds[1], 0);
            dup2(fds[1], 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            std::string profile = m_profile + "/profile";
            execl(python, python, helper, profile.c_str(), static_cast<char*>(nullptr));
            // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent, and the closing socket makes the parent's wait fail at once.
            _exit(127);
        }
        // With this copy closed, the helper's death shows as end of stream instead of a wait until
        // the timeout.
        close(fds[1]);
        m_fd = fds[0];
        m_helperPid = pid;
        OfficeAnswer ready;
        // The id must be above 1 because endProcesses signals its negative as a process group, and
        // kill with -1 would reach every process this user may signal.
        if (!readAnswer(ready, kOfficeStartMs) || ready.t != "i4" || ready.number <= 1) {
            stop();
            return false;
        }
        m_officePid = static_cast<int>(ready.number);
        // The sockets of the office's pipes, which stay when the office is killed.
        for (size_t at = 0; at < ready.f.size();) {
            // A missing last newline makes find return npos, which min turns into the end of the
            // text. Empty pieces are skipped, so "a\n\nb" gives two paths.
            const size_t end = std::min(ready.f.find('\n', at), ready.f.size());
            if (end > at) m_officeFiles.push_back(ready.f.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }

    // One request and its answer; false when the helper cannot be reached.
    bool alive() const { return m_fd >= 0; }

    // The lock is held from the request to its answer. Answers carry no request number, so two
    // threads taking turns in between would get each other's results.
    bool exchange(const std::string& request, OfficeAnswer& answer) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_fd < 0) return false;
        std::string line = request + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            // A stream socket may take part of a long line, so the loop sends the rest.
            // MSG_NOSIGNAL makes a dead helper an error here and not a SIGPIPE that ends the
            // process.
            ssize_t n = send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return broken();
            sent += static_cast<size_t>(n);
        }
        if (!readAnswer(answer, kOfficeCallMs)) return broken();
        return true;
    }

    // Asks first, then forces: quit line, wait, kill, and only then the directory, which the
    // office may be using until it has ended. A second call finds nothing left to do, as when a
    // failed start() is followed by the destructor.
    void stop() {
        if (m_fd >= 0) {
            static const char quit[] = "{\"q\":1}\n";
            (void)send(m_fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
        }
        if (m_helperPid > 0) {
            // The helper ends soffice itself; a helper that does not, and its soffice, are killed.
            bool ended = false;
            // Up to 150 waits of 100 ms, about 15 seconds. A negative result also ends the wait,
            // since there is then no such child left to wait for.
            for (int i = 0; i < 150 && !ended; ++i) {
                int status;
                pid_t r = waitpid(m_helperPid, &status, WNOHANG);
                ended = r == m_helperPid || r < 0;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!ended) {
                kill(m_helperPid, SIGKILL);
                waitpid(m_helperPid, nullptr, 0);
            }
            // Forgetting the reaped id keeps endProcesses from signalling a number the system may
            // have given to another process.
            m_helperPid = -1;
        }
        endProcesses();
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
        if (!m_profile.empty()) {
            // FTW_DEPTH visits a directory after its contents, so it is empty when removed.
            // FTW_PHYS does not follow symbolic links, so nothing they point to outside the
            // directory is deleted.
            nftw(m_profile.c_str(), officeRemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
            m_profile.clear();
        }
    }

    int helperPid() const { return m_helperPid; }
    int officePid() const { return m_officePid; }

    // Member names get process-wide ids; whether a kind has a member is asked once.
    DISPID dispIdFor(const std::string& kind, const std::string& name, int objectId) {
        {
            // The names lock is let go before the helper is asked, so a slow answer does not hold
            // up nameOf in other threads.
            std::lock_guard<std::mutex> hold(m_namesLock);
            auto known = m_members.find(kind + '\n' + name);
            if (known != m_members.end()) return known->second;
        }
        std::string req = "{\"o\":" + std::to_string(objectId) + ",\"n\":";
        officeQuote(req, name);
        req += ",\"k\":\"h\"}";
        OfficeAnswer a;
        if (!exchange(req, a)) return DISPID_UNKNOWN;
        DISPID id = DISPID_UNKNOWN;
        std::lock_guard<std::mutex> hold(m_namesLock);
        if (a.e.empty()) {
            // An id stands for a name and not for a kind and name: if "Count" got 3 for one kind,
            // another kind having it gets 3 too. This search also finds a name that another thread
            // added during the exchange.
            for (size_t i = 0; i < m_names.size(); ++i)
                if (m_names[i] == name) id = static_cast<DISPID>(i + 1);
            if (id == DISPID_UNKNOWN) {
                m_names.push_back(name);
                id = static_cast<DISPID>(m_names.size());
            }
        } else if (a.e != "member") {
            return DISPID_UNKNOWN;  // not known yet: the helper failed, ask again next time
        }
        // A refusal is stored as well, as DISPID_UNKNOWN, so the helper is not asked again for a
        // member this kind lacks.
        m_members[kind + '\n' + name] = id;
        return id;
    }

    bool nameOf(DISPID id, std::string& name) {
        std::lock_guard<std::mutex> hold(m_namesLock);
        if (id < 1 || static_cast<size_t>(id) > m_names.size()) return false;
        name = m_names[static_cast<size_t>(id) - 1];
        return true;
    }

private:
    // The helper does not answer: no call can reach the office any more, so the office and the
    // helper end now rather than when the last object lets go.
    bool broken() {
        // Called by exchange with m_lock held. The closed descriptor makes alive() false, so later
        // exchanges fail at once and the next new Application starts a fresh link.
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        endProcesses();
        return false;
    }

    void endProcesses() {
        const int office = m_officePid;
        // Cleared before anything is killed, so a later call does not signal an id that may belong
        // to another process by then.
        m_officePid = -1;
        if (office > 0) {
            // The launcher leads a group of its own with the office proper: the group goes, so
            // nothing is left when the helper could not end it.
            if (kill(-office, 0) == 0) kill(-office, SIGKILL);
            // Covers an office process that is still there after the group signal, or that leads
            // no group of that number.
            if (kill(office, 0) == 0) kill(office, SIGKILL);
        }
        if (m_helperPid > 0) {
            kill(m_helperPid, SIGKILL);
            // Reaping the helper leaves no zombie behind. After a normal stop() its id is already
            // -1 and this block is skipped.
            waitpid(m_helperPid, nullptr, 0);
            m_helperPid = -1;
        }
        if (office > 0) {
            // A killed process lingers until the system has torn it down and its parent (the
            // helper, gone by now, so the system's) has reaped it, which takes a while on a
            // loaded machine: the office counts as ended once no process of its group is left,
            // or after a bound.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOfficeGoneMs);
            // Signal 0 delivers nothing and only tests whether the process or group still exists.
            while ((kill(-office, 0) == 0 || kill(office, 0) == 0) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The helper removes them when it ends the office; when it could not, they go here.
        for (const std::string& path : m_officeFiles) {
            // lstat does not follow links, and the type test leaves alone a path that by now names
            // something other than a socket.
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
        }
        m_officeFiles.clear();
    }

    bool readAnswer(OfficeAnswer& answer, int timeoutMs) {
        // The deadline is fixed once for the whole line, so a helper sending a few bytes at a time
        // cannot stretch the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            size_t eol = m_buffer.find('\n');
            if (eol != std::string::npos) {
                std::string line = m_buffer.substr(0, eol);
                // Bytes after the newline stay in the buffer and open the next answer.
                m_buffer.erase(0, eol + 1);
                answer = OfficeAnswer();
                return officeParseAnswer(line, answer);
            }
            if (m_buffer.size() > kOfficeMaxLine) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            char chunk[65536];
            ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the helper closed its end, which fails just like a read error.
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Guards the socket and m_buffer during an exchange. m_namesLock guards m_names and m_members,
    // and is not held while the helper is being asked.
    std::mutex m_lock;
    std::mutex m_namesLock;
    int m_fd = -1;
    int m_helperPid = -1;
    int m_officePid = -1;
    std::string m_profile;
    std::vector<std::string> m_officeFiles;
    std::string m_buffer;
    // Position plus one is the member id, so entries may be added but not removed or reordered.
    std::vector<std::string> m_names;
    // The key is the kind, a newline and the name; the value is the id, or DISPID_UNKNOWN for a
    // known refusal.
    std::map<std::string, DISPID> m_members;
};

// Holds no office state of its own, just the number the helper knows the object by and the kind
// under which its member names are cached. Its share of the link keeps the helper running while a
// client holds any object.
class OfficeObject final : public PDDispatchBase {
public:
    OfficeObject(std::shared_ptr<OfficeLink> link, int id, std::string kind)
        : m_link(std::move(link)), m_id(id), m_kind(std::move(kind)) {}

    OfficeLink* link() const { return m_link.get(); }
    int id() const { return m_id; }
    // Number 1 is the application itself; Invoke accepts only numbers from 2 for other objects.
    bool isApplication() const { return m_id == 1; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                            DISPID* rgDispId) override {
        if (!rgszNames || !rgDispId) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < cNames; ++i) {
            std::string name;
            // A null name reads as empty, and a long one is cut at 256 characters. Characters
            // outside ASCII become "?", which keeps the name within what officeQuote expects.
            for (const OLECHAR* p = rgszNames[i]; p && *p && name.size() < 256; ++p)
                name.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
            rgDispId[i] = m_link->dispIdFor(m_kind, name, m_id);
            if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO*, UINT* puArgErr) override {
        std::string name;
        if (!m_link->nameOf(dispIdMember, name)) return DISP_E_MEMBERNOTFOUND;
        UINT count = pDispParams ? pDispParams->cArgs : 0;
        if (count && !pDispParams->rgvarg) return E_INVALIDARG;
        // A put wins over the other flags. A method call is sent as "c" only when it has
        // arguments: METHOD with PROPERTYGET gives "c" for one argument and "g" for none, so a
        // bare call and a property read look the same to the helper.
        const char* how = (wFlags & DISPATCH_PROPERTYPUT) ? "p" : (wFlags & DISPATCH_METHOD) && count ? "c" : "g";
        std::string req = "{\"o\":" + std::to_string(m_id) + ",\"n\":";
        officeQuote(req, name);
        req += ",\"k\":\"";
        req += how;
        req += "\",\"a\":[";
        // Arguments come last first.
        for (UINT k = 0; k < count; ++k) {
            const VARIANT& v = pDispParams->rgvarg[count - 1 - k];
            if (k) req += ',';
            if (!appendArgument(req, v)) {
                // The position is reported as an index into rgvarg, which is reversed: with three
                // arguments a bad first one is number 2.
                if (puArgErr) *puArgErr = count - 1 - k;
                return DISP_E_TYPEMISMATCH;
            }
        }
        req += "]";
        // Opening a presentation has the add-in stand-in write its files where the caller looks.
        if (strcasecmp(name.c_str(), "Open") == 0) {
            char temp[MAX_PATH] = {};
            // A buffer too small makes the call return the size it needs, which the range test
            // below catches. The path goes as hex because its bytes need not be UTF-8.
            DWORD n = GetTempPathA(MAX_PATH, temp);
            if (n > 0 && n < MAX_PATH) {
                req += ",\"d\":\"" + officeHex(std::string(temp, n)) + "\"";
            }
        }
        req += "}";
        OfficeAnswer a;
        if (!m_link->exchange(req, a)) return RPC_E_DISCONNECTED;
        // A missing member is told apart from other errors, which all become a plain exception
        // without details.
        if (a.e == "member") return DISP_E_MEMBERNOTFOUND;
        if (!a.e.empty()) return DISP_E_EXCEPTION;
        if (a.t == "wmf") {
            // The picture goes to the clipboard and the call itself returns an empty result. If
            // the clipboard cannot take it, the whole call fails.
            std::vector<BYTE> file;
            if (!officeHexBytes(a.text, file) || !officeClipboardMetafile(file)) return DISP_E_EXCEPTION;
        }
        if (!pVarResult) return S_OK;
        // An answer whose type matches none of the branches below leaves the result empty and
        // still succeeds.
        VariantInit(pVarResult);
        if (a.t == "i4") {
            pVarResult->vt = VT_I4;
            pVarResult->lVal = static_cast<LONG>(a.number);
        } else if (a.t == "r4") {
            pVarResult->vt = VT_R4;
            pVarResult->fltVal = static_cast<float>(a.number);
        } else if (a.t == "bool") {
            pVarResult->vt = VT_BOOL;
            pVarResult->boolVal = a.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (a.t == "bstr") {
            std::u16string w = officeWideFromUtf8(a.text);
            // A file name: the caller's ANSI name of the file system's bytes.
            std::vector<BYTE> name;
            // When the answer carries the raw bytes, they replace the text from "v". The caller
            // can then turn the string back through the ANSI code page and reach the same file.
            if (!a.p.empty() && officeHexBytes(a.p, name) && name.size() < 0x7FFFFFFF) {
                const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(name.data()),
                                                  static_cast<int>(name.size()), nullptr, 0);
                if (n <= 0) return DISP_E_EXCEPTION;
                w.assign(static_cast<size_t>(n), u'\0');
                MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(name.data()), static_cast<int>(name.size()),
                                    w.data(), n);
            }
            pVarResult->bstrVal = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
            if (!pVarResult->bstrVal) return E_OUTOFMEMORY;
            // Set only after the allocation succeeded, so a failed call leaves an empty VARIANT
            // and not a string type with a null pointer.
            pVarResult->vt = VT_BSTR;
        } else if (a.t == "r4a") {
            // Numbers apart by spaces: a vector of floats, as point pairs come.
            std::vector<float> values;
            const char* at = a.text.c_str();
            for (;;) {
                char* end = nullptr;
                const double d = std::strtod(at, &end);
                // No further number: either the text is used up or something else is in the way,
                // which the check after the loop tells apart.
                if (end == at) break;
                // A number past a float's range is no value of the helper's.
                if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max() ||
                    values.size() >= kOfficeMaxValues)
                    return DISP_E_EXCEPTION;
                values.push_back(static_cast<float>(d));
                at = end;
            }
            if (*at) return DISP_E_EXCEPTION;
            // The lower bound is 1, hence the k + 1 below: "10 20 30 40" fills elements 1 to 4. An
            // empty text gives an array without elements.
            SAFEARRAY* array = SafeArrayCreateVector(VT_R4, 1, static_cast<ULONG>(values.size()));
            if (!array) return E_OUTOFMEMORY;
            for (size_t k = 0; k < values.size(); ++k) {
                LONG index = static_cast<LONG>(k) + 1;
                if (FAILED(SafeArrayPutElement(array, &index, &values[k]))) {
                    // The array is not yet in the result, so it has to be freed here.
                    SafeArrayDestroy(array);
                    return E_OUTOFMEMORY;
                }
            }
            pVarResult->vt = VT_ARRAY | VT_R4;
            pVarResult->parray = array;
        } else if (a.t == "obj") {
            // Number 1 is refused because an object with it counts as the application and would
            // not be released in the helper. The upper bound keeps the cast to int in range.
            if (a.number < 2 || a.number > 2147483647.0) return DISP_E_EXCEPTION;
            pVarResult->vt = VT_DISPATCH;
            // The new object's first reference passes to the caller, and the shared link keeps the
            // helper alive for it.
            pVarResult->pdispVal = new OfficeObject(m_link, static_cast<int>(a.number), a.c);
        }
        return S_OK;
    }

protected:
    ~OfficeObject() override {
        // Tells the helper to let go of the object. Number 1 is left out, since several clients
        // may each hold an OfficeObject for the same application. The answer is read to keep
        // requests and answers in step, and a failure is ignored because nobody is left to report
        // it to.
        if (m_id != 1) {
            OfficeAnswer a;
            m_link->exchange("{\"r\":" + std::to_string(m_id) + "}", a);
        }
    }

private:
    // Appends one argument as a typed JSON value. By-reference variants, objects and arrays are
    // among the types it refuses, and `req` is unchanged when it returns false.
    bool appendArgument(std::string& req, const VARIANT& v) {
        char buf[64];
        switch (v.vt) {
            case VT_I2: std::snprintf(buf, sizeof buf, "{\"t\":\"i2\",\"v\":%d}", v.iVal); break;
            case VT_I4: std::snprintf(buf, sizeof buf, "{\"t\":\"i4\",\"v\":%d}", static_cast<int>(v.lVal)); break;
            case VT_INT: std::snprintf(buf, sizeof buf, "{\"t\":\"int\",\"v\":%d}", static_cast<int>(v.intVal)); break;
            case VT_UI1: std::snprintf(buf, sizeof buf, "{\"t\":\"i4\",\"v\":%u}", v.bVal); break;
            // Nine significant digits are enough to bring back the same float, and seventeen the
            // same double.
            case VT_R4: std::snprintf(buf, sizeof buf, "{\"t\":\"r4\",\"v\":%.9g}", static_cast<double>(v.fltVal)); break;
            case VT_R8: std::snprintf(buf, sizeof buf, "{\"t\":\"r4\",\"v\":%.17g}", v.dblVal); break;
            case VT_BOOL: std::snprintf(buf, sizeof buf, "{\"t\":\"bool\",\"v\":%d}", v.boolVal ? -1 : 0); break;
            // An omitted optional argument arrives as VT_ERROR, so the type alone is sent without
            // a value.
            case VT_ERROR: std::snprintf(buf, sizeof buf, "{\"t\":\"error\"}"); break;
            case VT_BSTR: {
                const WCHAR* text = v.bstrVal ? v.bstrVal : u"";
                // A null BSTR is an empty string. The stored length is used, so nulls inside the
                // text are kept.
                const size_t n = v.bstrVal ? SysStringLen(v.bstrVal) : 0;
                req += "{\"t\":\"bstr\",\"v\":";
                officeQuoteWide(req, text, n);
                // Any text may be a file name; its bytes go along where they are not its UTF-8.
                const std::string bytes = std::any_of(text, text + n, [](WCHAR c) { return c >= 0x80; })
                                              ? officeAnsiBytes(text, n)
                                              : std::string();
                if (!bytes.empty()) req += ",\"f\":\"" + officeHex(bytes) + "\"";
                req += '}';
                return true;
            }
            default: return false;
        }
        // Infinity and NaN have no JSON form. The text in `buf` is dropped before it reaches the
        // request.
        if (v.vt == VT_R4 && !std::isfinite(v.fltVal)) return false;
        if (v.vt == VT_R8 && !std::isfinite(v.dblVal)) return false;
        req += buf;
        return true;
    }

    std::shared_ptr<OfficeLink> m_link;
    int m_id;
    std::string m_kind;
};

// Like the program it stands in for, one instance serves every client while any holds it.
std::mutex g_officeLinkMutex;
// Weak, so that it does not keep the office running by itself; the objects in clients' hands do
// that.
std::weak_ptr<OfficeLink> g_officeLink;

HRESULT officeCreateApplication(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Held through the whole start, so a second client arriving meanwhile waits and then shares
    // the link instead of starting another office.
    std::lock_guard lock(g_officeLinkMutex);
    std::shared_ptr<OfficeLink> link = g_officeLink.lock();
    // A link may still be held by old objects after its helper failed. Those objects stay
    // disconnected while new clients get a new link.
    if (!link || !link->alive()) {
        link = std::make_shared<OfficeLink>();
        if (!link->start()) return E_FAIL;
        g_officeLink = link;
    }
    auto* app = new OfficeObject(std::move(link), 1, "app");
    HRESULT hr = app->QueryInterface(riid, ppv);
    // QueryInterface has added the caller's reference, so the first one is dropped. If the
    // interface was refused, this destroys the object, and a link nobody else holds ends with it.
    app->Release();
    return hr;
}

}  // namespace

// With `writeCurVer` the versioned name is also written under CurVer. If that step fails the
// result is false, but the class stays registered.
bool OfficeKitRegister(bool writeCurVer) {
    if (!PDRegisterComClass("PowerPoint.Application", CLSID_PDOfficeApplication, officeCreateApplication)) return false;
    if (!writeCurVer) return true;
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key) != ERROR_SUCCESS) return false;
    static const char version[] = "PowerPoint.Application.12";
    // sizeof counts the terminating null, which belongs to the data of a REG_SZ value.
    LONG r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

void OfficeKitUnregister() { PDUnregisterComClass("PowerPoint.Application"); }

// The cast gives null for a null pointer or another kind of object, and both return false. Either
// output may be null, and an id reads -1 once its process has been ended.
bool OfficeKitProcessIds(IDispatch* application, int* helperPid, int* officePid) {
    auto* object = dynamic_cast<OfficeObject*>(application);
    if (!object || !object->isApplication()) return false;
    if (helperPid) *helperPid = object->link()->helperPid();
    if (officePid) *officePid = object->link()->officePid();
    return true;
}

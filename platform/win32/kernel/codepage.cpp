// Code-page conversions through glibc iconv, with converters cached for reuse. Bytes of
// a single-byte page are decoded through a 256-entry table built once from iconv, so
// that every byte stays one character (glibc would compose the Hebrew points of 1255
// and the accents of 1258, which Windows does not).
#include <windows.h>

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr UINT kAnsiCodePage = 1252;
constexpr char kDefaultKeyboardLayout[] = "00000409";
// The system's ANSI page and keyboard layout; tests stand in for other systems.
std::atomic<UINT> gAnsiCodePage{kAnsiCodePage};
std::mutex gLayoutLock;
std::string gKeyboardLayout = kDefaultKeyboardLayout;
constexpr UINT kOemCodePage = 437;
constexpr char16_t kReplacementChar = 0xFFFD;
constexpr char kDefaultChar = '?';
constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";
constexpr const char* kWideEncoding = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// The bytes 0x80 to 0x9F that a Windows single-byte page leaves unassigned map to the
// C1 control characters of the same value, in both directions.
constexpr BYTE kFirstC1 = 0x80;
constexpr BYTE kLastC1 = 0x9F;
// Every double-byte page here takes trail bytes from 0x40 up.
constexpr BYTE kFirstTrailByte = 0x40;

struct ByteRange {
    BYTE first = 0;
    BYTE last = 0;
    bool Contains(BYTE b) const { return first != 0 && b >= first && b <= last; }
};

enum class Kind { SingleByte, DoubleByte, Utf8 };

// A single byte that Windows maps in a double-byte page where iconv has no character.
struct ExtraByte {
    BYTE byte;
    char16_t unit;
};

// Code page 932 as Windows has it: 0x80 stays U+0080 and the bytes past the lead ranges
// go to the private use area.
constexpr ExtraByte k932ExtraBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

struct CodePage {
    UINT number;
    const char* iconvName;
    Kind kind;
    std::array<ByteRange, 2> leadBytes;
    std::span<const ExtraByte> extraBytes = {};

    bool IsLeadByte(BYTE b) const { return leadBytes[0].Contains(b) || leadBytes[1].Contains(b); }
    const ExtraByte* FindExtraByte(BYTE b) const {
        auto it = std::find_if(extraBytes.begin(), extraBytes.end(), [b](const ExtraByte& e) { return e.byte == b; });
        return it == extraBytes.end() ? nullptr : &*it;
    }
    const ExtraByte* FindExtraUnit(char16_t unit) const {
        auto it = std::find_if(extraBytes.begin(), extraBytes.end(), [unit](const ExtraByte& e) {
            return e.unit == unit;
        });
        return it == extraBytes.end() ? nullptr : &*it;
    }
};

constexpr CodePage kCodePages[] = {
    {437, "CP437", Kind::SingleByte, {}},
    {874, "CP874", Kind::SingleByte, {}},
    {932, "CP932", Kind::DoubleByte, {{{0x81, 0x9F}, {0xE0, 0xFC}}}, k932ExtraBytes},
    {936, "CP936", Kind::DoubleByte, {{{0x81, 0xFE}, {}}}},
    {949, "CP949", Kind::DoubleByte, {{{0x81, 0xFE}, {}}}},
    {950, "CP950", Kind::DoubleByte, {{{0x81, 0xFE}, {}}}},
    {1250, "CP1250", Kind::SingleByte, {}},
    {1251, "CP1251", Kind::SingleByte, {}},
    {1252, "CP1252", Kind::SingleByte, {}},
    {1253, "CP1253", Kind::SingleByte, {}},
    {1254, "CP1254", Kind::SingleByte, {}},
    {1255, "CP1255", Kind::SingleByte, {}},
    {1256, "CP1256", Kind::SingleByte, {}},
    {1257, "CP1257", Kind::SingleByte, {}},
    {1258, "CP1258", Kind::SingleByte, {}},
    {CP_UTF8, "UTF-8", Kind::Utf8, {}},
};

const CodePage* FindCodePage(UINT number) {
    if (number == CP_ACP || number == CP_THREAD_ACP) {
        number = gAnsiCodePage.load();
    } else if (number == CP_OEMCP) {
        number = kOemCodePage;
    }
    for (const CodePage& page : kCodePages) {
        if (page.number == number) {
            return &page;
        }
    }
    return nullptr;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUnit(std::string& out, char16_t unit) {
    char bytes[sizeof unit];
    std::memcpy(bytes, &unit, sizeof unit);
    out.append(bytes, sizeof unit);
}

// Converters cost a table load to open, so they are kept for reuse: one in use per
// thread at a time, as many as threads convert at once.
class ConverterPool {
public:
    ~ConverterPool() {
        for (auto& [key, converters] : free_) {
            for (iconv_t converter : converters) {
                iconv_close(converter);
            }
        }
    }

    iconv_t Acquire(const CodePage& page, bool toWide) {
        {
            std::lock_guard lock(mutex_);
            auto& converters = free_[{page.number, toWide}];
            if (!converters.empty()) {
                iconv_t converter = converters.back();
                converters.pop_back();
                return converter;
            }
        }
        return toWide ? iconv_open(kWideEncoding, page.iconvName) : iconv_open(page.iconvName, kWideEncoding);
    }

    void Release(const CodePage& page, bool toWide, iconv_t converter) {
        std::lock_guard lock(mutex_);
        free_[{page.number, toWide}].push_back(converter);
    }

private:
    std::mutex mutex_;
    std::map<std::pair<UINT, bool>, std::vector<iconv_t>> free_;
};

ConverterPool& Converters() {
    static ConverterPool pool;
    return pool;
}

// A converter taken from the pool for one conversion.
class Converter {
public:
    Converter(const CodePage& page, bool toWide)
        : page_(page), toWide_(toWide), converter_(Converters().Acquire(page, toWide)) {}
    ~Converter() {
        if (IsOpen()) {
            Converters().Release(page_, toWide_, converter_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    // Receives the unconvertible input that starts a rest; appends its replacement to
    // out and returns how many bytes it stands for, or 0 to fail the conversion.
    using Replace = std::function<size_t(std::string_view rest, std::string& out)>;

    // Converts input, appending to out.
    bool Run(std::string_view input, std::string& out, const Replace& replace) {
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft != 0) {
            const int error = Step(&in, &inLeft, out);
            if (error == 0 || error == E2BIG) {
                continue;
            }
            // A character held back for composition keeps its place before the replacement.
            Flush(out);
            const size_t skip = replace(std::string_view(in, inLeft), out);
            if (skip == 0 || skip > inLeft) {
                return false;
            }
            in += skip;
            inLeft -= skip;
        }
        Flush(out);
        return true;
    }

private:
    // One call of iconv; 0 or the error it reported. Null input flushes held state.
    int Step(char** in, size_t* inLeft, std::string& out) {
        char chunk[4096];
        char* next = chunk;
        size_t room = sizeof chunk;
        const bool failed = iconv(converter_, in, inLeft, &next, &room) == static_cast<size_t>(-1);
        const int error = failed ? errno : 0;
        out.append(chunk, static_cast<size_t>(next - chunk));
        return error;
    }

    void Flush(std::string& out) {
        while (Step(nullptr, nullptr, out) == E2BIG) {
        }
    }

    const CodePage& page_;
    bool toWide_;
    iconv_t converter_;
};

// A single-byte page's characters, read from iconv one byte at a time.
struct ByteTable {
    std::array<char16_t, 256> toWide{};
    std::array<bool, 256> defined{};
    std::unordered_map<char16_t, BYTE> fromWide;
};

std::unique_ptr<ByteTable> BuildByteTable(const CodePage& page) {
    Converter converter(page, true);
    if (!converter.IsOpen()) {
        return nullptr;
    }
    auto table = std::make_unique<ByteTable>();
    for (unsigned b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        std::string wide;
        const bool converted = converter.Run(std::string_view(&byte, 1), wide, [](std::string_view, std::string&) {
            return size_t{0};
        });
        char16_t unit = kReplacementChar;
        if (converted && wide.size() == sizeof unit) {
            std::memcpy(&unit, wide.data(), sizeof unit);
            table->defined[b] = true;
        } else if (b >= kFirstC1 && b <= kLastC1) {
            unit = static_cast<char16_t>(b);
            table->defined[b] = true;
        }
        table->toWide[b] = unit;
        if (table->defined[b]) {
            table->fromWide.try_emplace(unit, static_cast<BYTE>(b));
        }
    }
    return table;
}

const ByteTable* FindByteTable(const CodePage& page) {
    static std::mutex mutex;
    static std::map<UINT, std::unique_ptr<ByteTable>> tables;
    std::lock_guard lock(mutex);
    auto& table = tables[page.number];
    if (!table) {
        table = BuildByteTable(page);
    }
    return table.get();
}

enum class Outcome { Ok, Invalid, Unsupported };

// Bytes of a page to UTF-16; strict fails on bytes the page does not define.
Outcome Decode(const CodePage& page, std::string_view bytes, bool strict, std::u16string& wide) {
    wide.clear();
    if (page.kind == Kind::SingleByte) {
        const ByteTable* table = FindByteTable(page);
        if (table == nullptr) {
            return Outcome::Unsupported;
        }
        for (char c : bytes) {
            const auto b = static_cast<BYTE>(c);
            if (strict && !table->defined[b]) {
                return Outcome::Invalid;
            }
            wide += table->toWide[b];
        }
        return Outcome::Ok;
    }
    Converter converter(page, true);
    if (!converter.IsOpen()) {
        return Outcome::Unsupported;
    }
    std::string out;
    const bool converted = converter.Run(bytes, out, [&](std::string_view rest, std::string& replaced) -> size_t {
        if (const ExtraByte* extra = page.FindExtraByte(static_cast<BYTE>(rest[0]))) {
            AppendUnit(replaced, extra->unit);
            return 1;
        }
        if (strict) {
            return 0;
        }
        AppendUnit(replaced, kReplacementChar);
        // An undefined pair of a double-byte page is one character.
        const bool pair = page.IsLeadByte(static_cast<BYTE>(rest[0])) && rest.size() > 1 &&
                          static_cast<BYTE>(rest[1]) >= kFirstTrailByte;
        return pair ? 2 : 1;
    });
    if (!converted) {
        return Outcome::Invalid;
    }
    wide.resize(out.size() / sizeof(char16_t));
    std::memcpy(wide.data(), out.data(), wide.size() * sizeof(char16_t));
    return Outcome::Ok;
}

// UTF-16 to bytes of a page as iconv makes them. A character the page cannot hold becomes
// defaultChar and sets usedDefault; for UTF-8 only an unpaired surrogate is such a
// character, and it becomes U+FFFD, or fails the conversion when strict.
Outcome EncodeAsIconv(const CodePage& page, std::u16string_view wide, std::string_view defaultChar, bool strict,
                      std::string& bytes, bool& usedDefault) {
    bytes.clear();
    usedDefault = false;
    const ByteTable* table = nullptr;
    if (page.kind == Kind::SingleByte && (table = FindByteTable(page)) == nullptr) {
        return Outcome::Unsupported;
    }
    Converter converter(page, false);
    if (!converter.IsOpen()) {
        return Outcome::Unsupported;
    }
    const std::string_view input(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
    const bool converted = converter.Run(input, bytes, [&](std::string_view rest, std::string& out) -> size_t {
        char16_t units[2] = {};
        std::memcpy(units, rest.data(), std::min(rest.size(), sizeof units));
        if (table != nullptr) {
            if (auto it = table->fromWide.find(units[0]); it != table->fromWide.end()) {
                out += static_cast<char>(it->second);
                return sizeof(char16_t);
            }
        }
        if (const ExtraByte* extra = page.FindExtraUnit(units[0])) {
            out += static_cast<char>(extra->byte);
            return sizeof(char16_t);
        }
        if (page.kind == Kind::Utf8) {
            if (strict) {
                return 0;
            }
            out += kUtf8Replacement;
        } else {
            out += defaultChar;
            usedDefault = true;
        }
        const bool pair = rest.size() >= sizeof units && IsHighSurrogate(units[0]) && IsLowSurrogate(units[1]);
        return pair ? sizeof units : sizeof(char16_t);
    });
    return converted ? Outcome::Ok : Outcome::Invalid;
}

bool IsCombiningMark(char16_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7);
}

// What iconv may make of a character the page has no byte for, beside the default char.
struct Substitutes {
    // A near character, such as U+00A5 YEN SIGN as the backslash of 932.
    bool bestFit = true;
    // A precomposed letter as its base and a combining mark (1255, 1258).
    bool decompose = false;
};

// UTF-16 to bytes of a page as Windows makes them: iconv's output where it decodes back to
// the same text; else each character alone, where iconv's best fits and decompositions
// are kept only as far as the caller allows them.
Outcome Encode(const CodePage& page, std::u16string_view wide, std::string_view defaultChar, bool strict,
               Substitutes allowed, std::string& bytes, bool& usedDefault) {
    const Outcome outcome = EncodeAsIconv(page, wide, defaultChar, strict, bytes, usedDefault);
    if (outcome != Outcome::Ok || page.kind == Kind::Utf8 || (allowed.bestFit && allowed.decompose)) {
        return outcome;
    }
    std::u16string back;
    if (!usedDefault && Decode(page, bytes, false, back) == Outcome::Ok && back == wide) {
        return outcome;
    }
    bytes.clear();
    usedDefault = false;
    for (size_t at = 0; at < wide.size();) {
        const bool pair = at + 1 < wide.size() && IsHighSurrogate(wide[at]) && IsLowSurrogate(wide[at + 1]);
        const std::u16string_view one = wide.substr(at, pair ? 2 : 1);
        at += one.size();
        std::string piece;
        bool pieceDefault = false;
        if (EncodeAsIconv(page, one, defaultChar, strict, piece, pieceDefault) != Outcome::Ok) {
            return Outcome::Invalid;
        }
        bool kept = !pieceDefault && Decode(page, piece, false, back) == Outcome::Ok;
        if (kept && back != one) {
            const bool decomposed = back.size() == 2 && IsCombiningMark(back[1]) && !IsCombiningMark(one[0]);
            kept = decomposed ? allowed.decompose : allowed.bestFit;
        }
        if (kept || pieceDefault) {
            bytes += piece;
            usedDefault = usedDefault || pieceDefault;
        } else {
            bytes += defaultChar;
            usedDefault = true;
        }
    }
    return Outcome::Ok;
}

// Fails a conversion call: 0 with the error as last error.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Hands a converted text to the caller: its length when asked for the size (room 0),
// else a copy when it fits.
template <typename Char>
int Deliver(const std::basic_string<Char>& text, Char* buffer, int room) {
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const int length = static_cast<int>(text.size());
    if (room == 0) {
        return length;
    }
    if (length > room) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(text.begin(), text.end(), buffer);
    return length;
}

std::u16string_view WideInput(LPCWSTR text, int count) {
    return count >= 0 ? std::u16string_view(text, static_cast<size_t>(count))
                      : std::u16string_view(text, std::char_traits<char16_t>::length(text) + 1);
}

// The replacement character: the first character of the caller's text (two bytes for a
// lead byte and its trail), else '?'.
std::string DefaultCharFor(const CodePage& page, LPCSTR lpDefaultChar) {
    if (lpDefaultChar == nullptr) {
        return std::string(1, kDefaultChar);
    }
    const bool pair = page.IsLeadByte(static_cast<BYTE>(lpDefaultChar[0])) && lpDefaultChar[1] != '\0';
    return std::string(lpDefaultChar, pair ? 2 : 1);
}

// Case folding for lstrcmpiA over all of Unicode when the C.UTF-8 locale is present.
char16_t FoldCase(char16_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr) && !IsHighSurrogate(c) && !IsLowSurrogate(c)) {
        return static_cast<char16_t>(towlower_l(c, utf8));
    }
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

extern "C" UINT WINAPI GetACP() {
    return gAnsiCodePage.load();
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) {
    return IsDBCSLeadByteEx(CP_ACP, TestChar);
}

extern "C" BOOL WINAPI GetKeyboardLayoutNameA(LPSTR pwszKLID) {
    if (pwszKLID == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(gLayoutLock);
    const size_t length = std::min<size_t>(gKeyboardLayout.size(), KL_NAMELENGTH - 1);
    std::memcpy(pwszKLID, gKeyboardLayout.data(), length);
    pwszKLID[length] = '\0';
    return TRUE;
}

namespace pd::kernel {

bool setAnsiCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8 ||
        FindCodePage(codePage) == nullptr) {
        return false;
    }
    gAnsiCodePage.store(codePage);
    return true;
}

void setKeyboardLayoutName(const char* name) {
    std::lock_guard<std::mutex> hold(gLayoutLock);
    gKeyboardLayout = name ? name : kDefaultKeyboardLayout;
}

}  // namespace pd::kernel

extern "C" UINT WINAPI GetOEMCP() {
    return kOemCodePage;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar) {
    const auto* page = FindCodePage(CodePage);
    if (page == nullptr || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const DWORD allowed = page->kind == Kind::Utf8 ? MB_ERR_INVALID_CHARS : MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
    if ((dwFlags & ~allowed) != 0) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    const std::string_view bytes = cbMultiByte >= 0
                                       ? std::string_view(lpMultiByteStr, static_cast<size_t>(cbMultiByte))
                                       : std::string_view(lpMultiByteStr, std::strlen(lpMultiByteStr) + 1);
    std::u16string wide;
    switch (Decode(*page, bytes, (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide)) {
        case Outcome::Ok: return Deliver(wide, lpWideCharStr, cchWideChar);
        case Outcome::Invalid: return Fail(ERROR_NO_UNICODE_TRANSLATION);
        case Outcome::Unsupported: break;
    }
    return Fail(ERROR_INVALID_PARAMETER);
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar) {
    const auto* page = FindCodePage(CodePage);
    if (page == nullptr || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const bool utf8 = page->kind == Kind::Utf8;
    const DWORD allowed =
        utf8 ? WC_ERR_INVALID_CHARS : WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
    if ((dwFlags & ~allowed) != 0) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    if (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::string bytes;
    bool usedDefault = false;
    Substitutes substitutes;
    substitutes.bestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
    substitutes.decompose = (dwFlags & WC_COMPOSITECHECK) != 0;
    switch (Encode(*page, WideInput(lpWideCharStr, cchWideChar), DefaultCharFor(*page, lpDefaultChar),
                   (dwFlags & WC_ERR_INVALID_CHARS) != 0, substitutes, bytes, usedDefault)) {
        case Outcome::Ok: break;
        case Outcome::Invalid: return Fail(ERROR_NO_UNICODE_TRANSLATION);
        case Outcome::Unsupported: return Fail(ERROR_INVALID_PARAMETER);
    }
    if (lpUsedDefaultChar != nullptr) {
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    }
    return Deliver(bytes, lpMultiByteStr, cbMultiByte);
}

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    const auto* page = FindCodePage(CodePage);
    if (page == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return page->IsLeadByte(TestChar) ? TRUE : FALSE;
}

extern "C" int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr) {
        return lpString1 == lpString2 ? 0 : (lpString1 == nullptr ? -1 : 1);
    }
    const CodePage& ansi = *FindCodePage(CP_ACP);
    std::u16string a;
    std::u16string b;
    Decode(ansi, lpString1, false, a);
    Decode(ansi, lpString2, false, b);
    std::transform(a.begin(), a.end(), a.begin(), FoldCase);
    std::transform(b.begin(), b.end(), b.begin(), FoldCase);
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

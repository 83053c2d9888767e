// The text form of a hive.
//
//   ; HKEY_CURRENT_USER
//   [Software\Orvane\PD]
//   "Log File"="C:\\logs\\pd.log"          REG_SZ (stored with its terminating zero)
//   @=expand:"%TEMP%\\x"                   REG_EXPAND_SZ, "@" is the default value
//   "Count"=dword:0000000a                 REG_DWORD of exactly four bytes
//   "Blob"=hex:01,ff,00                    REG_BINARY
//   "Other"=hex(7):61,00,00                any other type, or data of an unusual size
//
// Strings escape \\, \", \n, \r, \t and every other byte outside printable ASCII as
// \xHH; key names escape such bytes and '%' as %HH. The file is thus plain ASCII.
#include "registry_text.h"

#include <win32/registry.h>

#include <cstdio>

namespace pd::registry {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kExpandPrefix = "expand:";
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kBinaryPrefix = "hex:";
constexpr std::string_view kTypedPrefix = "hex(";
constexpr std::string_view kTypedSuffix = "):";
// Eight digits fill a DWORD exactly, so reading that many in TakeHexNumber shifts none out.
constexpr size_t kNumberDigits = 2 * sizeof(DWORD);

// Takes an unsigned char because plain char may be signed, which would turn bytes from 0x80 up
// into negative numbers.
bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

void AppendHexByte(std::string& out, unsigned char c) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
}

// '%' is escaped as well, so ParseKeyName can take each '%' as the start of an escape: "50%"
// becomes "50%25". A ']' needs no escape, since ParseKeyLine treats only the line's last character
// as the closing bracket.
void AppendKeyName(std::string& out, std::string_view name) {
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsPrintable(c) && c != '%') {
            out += ch;
        } else {
            out += '%';
            AppendHexByte(out, c);
        }
    }
}

// Line breaks have to be escaped because ParseRegistryText splits the text at '\n' before it looks
// at quotes.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (IsPrintable(c)) {
                    out += ch;
                } else {
                    // The escape has exactly two digits, so a digit that follows is not absorbed:
                    // byte 01 and then "a" is written as \x01a.
                    out += "\\x";
                    AppendHexByte(out, c);
                }
        }
    }
    out += '"';
}

void AppendHexList(std::string& out, const std::vector<BYTE>& data) {
    for (size_t i = 0; i < data.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        AppendHexByte(out, data[i]);
    }
}

// The quoted form fits only data ending in a zero, because TakeStringData adds one back. Empty or
// unterminated strings go out as hex, which keeps their exact bytes. Zeros further inside are kept
// as \x00.
bool IsString(const RegistryValue& value) {
    return (value.type == REG_SZ || value.type == REG_EXPAND_SZ) && !value.data.empty() && value.data.back() == 0;
}

// Picks a form that reads back to the same type and bytes. A REG_SZ holding just 61, without its
// zero, becomes hex(1):61 instead of "a".
void AppendValue(std::string& out, const RegistryValue& value) {
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    const auto& data = value.data;
    if (IsString(value)) {
        if (value.type == REG_EXPAND_SZ) {
            out += kExpandPrefix;
        }
        // Leaves out the terminating zero; IsString has ensured that there is one.
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
    } else if (value.type == REG_DWORD && data.size() == sizeof(DWORD)) {
        // The lowest byte comes first, so 0a 00 00 00 gives 0000000a. The casts to DWORD matter: a
        // BYTE would be promoted to int, where a shift by 24 can reach the sign bit.
        const DWORD number = data[0] | (DWORD{data[1]} << 8) | (DWORD{data[2]} << 16) | (DWORD{data[3]} << 24);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(number));
        out += kDwordPrefix;
        out += digits;
    } else {
        if (value.type == REG_BINARY) {
            out += kBinaryPrefix;
        } else {
            char type[16];
            std::snprintf(type, sizeof type, "%x", static_cast<unsigned>(value.type));
            out += kTypedPrefix;
            out += type;
            out += kTypedSuffix;
        }
        AppendHexList(out, data);
    }
    out += '\n';
}

// The root has the only empty path; its line is left out when it holds no values.
void AppendKey(std::string& out, const RegistryKey& key, const std::string& path) {
    // A key without values still gets its line, or empty keys would be lost on reload.
    if (!path.empty() || !key.values().empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
    }
    // Values go before subkeys because a value line belongs to the nearest key line above it.
    for (const RegistryValue& value : key.values()) {
        AppendValue(out, value);
    }
    for (size_t i = 0; i < key.ChildCount(); ++i) {
        const RegistryKey& child = key.ChildAt(i);
        std::string childPath = path;
        if (!childPath.empty()) {
            childPath += '\\';
        }
        // Names are escaped one at a time and joined with a plain backslash, so the path is ready
        // to print and must not be escaped again.
        AppendKeyName(childPath, child.name());
        AppendKey(out, child, childPath);
    }
}

// A bounds-checked reader over one line.
class LineReader {
public:
    // Keeps a view, not a copy, so the line's characters must outlive the reader.
    explicit LineReader(std::string_view line) : line_(line) {}

    bool AtEnd() const { return pos_ >= line_.size(); }
    // Peek and Next check no bounds; callers test AtEnd() first.
    char Peek() const { return line_[pos_]; }
    char Next() { return line_[pos_++]; }
    bool Take(char c) {
        if (AtEnd() || line_[pos_] != c) {
            return false;
        }
        ++pos_;
        return true;
    }
    // Moves on only when the whole word matches, so ParseValueLine can try one prefix after
    // another from the same position.
    bool Take(std::string_view word) {
        if (line_.substr(pos_).substr(0, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }
    void SkipBlanks() {
        while (!AtEnd() && (line_[pos_] == ' ' || line_[pos_] == '\t')) {
            ++pos_;
        }
    }
    // One hexadecimal digit, or -1.
    int TakeHexDigit() {
        if (AtEnd()) {
            return -1;
        }
        const char c = line_[pos_];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit >= 0) {
            ++pos_;
        }
        return digit;
    }
    // Between one and maxDigits hexadecimal digits.
    bool TakeHexNumber(size_t maxDigits, DWORD& number) {
        number = 0;
        size_t count = 0;
        // Stops at the first other character or after maxDigits and leaves the rest unread:
        // "dword:123456789" fails later, at the end-of-line check, because the "9" remains.
        for (int digit; count < maxDigits && (digit = TakeHexDigit()) >= 0; ++count) {
            number = (number << 4) | static_cast<DWORD>(digit);
        }
        return count != 0;
    }
    // Both digits are required, unlike in TakeHexNumber; byte is untouched on failure.
    bool TakeHexByte(char& byte) {
        const int high = TakeHexDigit();
        const int low = TakeHexDigit();
        if (high < 0 || low < 0) {
            return false;
        }
        byte = static_cast<char>((high << 4) | low);
        return true;
    }
    // A quoted string with escapes, of at most maxSize bytes.
    bool TakeQuoted(size_t maxSize, std::string& text) {
        text.clear();
        if (!Take('"')) {
            return false;
        }
        while (!AtEnd()) {
            // A quote met here ends the text; an escaped one is consumed in the switch below and
            // never reaches this test.
            char c = line_[pos_++];
            if (c == '"') {
                return true;
            }
            if (c == '\\') {
                if (AtEnd()) {
                    return false;
                }
                switch (line_[pos_++]) {
                    case '\\': c = '\\'; break;
                    case '"': c = '"'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'x':
                        if (!TakeHexByte(c)) {
                            return false;
                        }
                        break;
                    default: return false;
                }
            }
            // Counts decoded bytes, so \x41 is one. Text of exactly maxSize bytes passes if the
            // closing quote comes next.
            if (text.size() == maxSize) {
                return false;
            }
            text += c;
        }
        // The line ended before a closing quote.
        return false;
    }
    // Comma-separated bytes of one or two hexadecimal digits each; may be empty.
    bool TakeHexList(std::vector<BYTE>& data) {
        data.clear();
        SkipBlanks();
        // Accepts "hex:" with nothing behind it, which is how AppendValue writes empty data.
        if (AtEnd()) {
            return true;
        }
        // A comma demands another byte, so "01,ff" gives two bytes while "01," fails.
        do {
            SkipBlanks();
            DWORD byte = 0;
            if (!TakeHexNumber(2, byte) || data.size() == kMaxValueSize) {
                return false;
            }
            data.push_back(static_cast<BYTE>(byte));
            SkipBlanks();
        } while (Take(','));
        return true;
    }

private:
    std::string_view line_;
    size_t pos_ = 0;
};

// Removing '\r' lets files with CRLF line ends parse like those with plain '\n'.
std::string_view Trim(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r";
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

bool ParseKeyName(std::string_view escaped, std::string& name) {
    name.clear();
    LineReader reader(escaped);
    while (!reader.AtEnd()) {
        char c = reader.Next();
        // An escaped backslash would make a name that no path can reach.
        if (c == '%' && (!reader.TakeHexByte(c) || c == '\\')) {
            return false;
        }
        // The limit applies to the decoded name, so %41 counts as one byte.
        if (name.size() == kMaxKeyNameLength) {
            return false;
        }
        name += c;
    }
    // Refusing an empty name also refuses paths with a leading or doubled backslash, such as
    // "A\\B", where one element is empty.
    return !name.empty();
}

// The key that a "[path]" line names, created with every key on the way; null when the
// line is malformed.
RegistryKey* ParseKeyLine(std::string_view line, RegistryKey& root) {
    if (line.size() < 2 || line.back() != ']') {
        return nullptr;
    }
    // Drops both brackets; the caller has seen the opening one. "[]" leaves an empty path, which
    // names the root, as AppendKey writes it.
    std::string_view path = line.substr(1, line.size() - 2);
    KeyPath names;
    while (!path.empty()) {
        const size_t end = path.find('\\');
        std::string name;
        if (names.size() == kMaxKeyDepth || !ParseKeyName(path.substr(0, end), name)) {
            return nullptr;
        }
        names.push_back(std::move(name));
        if (end == std::string_view::npos) {
            break;
        }
        path.remove_prefix(end + 1);
        // Without this test "[A\]" would end the loop quietly and pass as "[A]".
        if (path.empty()) {
            return nullptr;
        }
    }
    // Keys are created only after the whole path has parsed, so a malformed line leaves the tree
    // unchanged.
    RegistryKey* key = &root;
    for (const std::string& name : names) {
        key = &key->AddChild(name);
    }
    return key;
}

// A string is stored with its terminating zero.
bool TakeStringData(LineReader& reader, std::vector<BYTE>& data) {
    std::string text;
    // One byte is reserved for the zero added below, which keeps the data within kMaxValueSize.
    if (!reader.TakeQuoted(kMaxValueSize - 1, text)) {
        return false;
    }
    data.assign(text.begin(), text.end());
    data.push_back(0);
    return true;
}

// value may be half filled when this returns false, so it counts only on success. Name and data
// are reset for each line, which lets the caller reuse one object.
bool ParseValueLine(std::string_view line, RegistryValue& value) {
    LineReader reader(line);
    if (reader.Take('@')) {
        value.name.clear();
    } else if (!reader.TakeQuoted(kMaxValueNameLength, value.name)) {
        return false;
    }
    reader.SkipBlanks();
    if (!reader.Take('=')) {
        return false;
    }
    reader.SkipBlanks();
    DWORD number = 0;
    value.data.clear();
    // Once "expand:" is taken, TakeStringData insists on the opening quote, so "expand:" followed
    // by anything else fails.
    const bool expand = reader.Take(kExpandPrefix);
    if (expand || (!reader.AtEnd() && reader.Peek() == '"')) {
        value.type = expand ? REG_EXPAND_SZ : REG_SZ;
        if (!TakeStringData(reader, value.data)) {
            return false;
        }
    } else if (reader.Take(kDwordPrefix)) {
        if (!reader.TakeHexNumber(kNumberDigits, number)) {
            return false;
        }
        value.type = REG_DWORD;
        // Stores the lowest byte first, the reverse of AppendValue: dword:0000000a gives 0a 00 00
        // 00. Fewer digits are accepted, so dword:a gives the same bytes.
        value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                      static_cast<BYTE>(number >> 24)};
    } else if (reader.Take(kBinaryPrefix)) {
        value.type = REG_BINARY;
        if (!reader.TakeHexList(value.data)) {
            return false;
        }
    } else if (reader.Take(kTypedPrefix)) {
        if (!reader.TakeHexNumber(kNumberDigits, number) || !reader.Take(kTypedSuffix)) {
            return false;
        }
        // The number is taken as it stands, so types without a name here survive a round trip.
        // hex(4) with four bytes is read as a REG_DWORD and comes back out in the dword form.
        value.type = number;
        if (!reader.TakeHexList(value.data)) {
            return false;
        }
    } else {
        return false;
    }
    reader.SkipBlanks();
    // Anything but blanks after the value rejects the whole line.
    return reader.AtEnd();
}

}  // namespace

std::string FormatRegistryText(const RegistryKey& root, std::string_view title) {
    std::string out = "; ";
    for (char c : title) {
        // Replacing line breaks and other unprintable bytes keeps the title on one line; the rest
        // of a broken title would be parsed as content.
        out += IsPrintable(static_cast<unsigned char>(c)) ? c : '?';
    }
    out += '\n';
    AppendKey(out, root, {});
    return out;
}

RegistryKey ParseRegistryText(std::string_view text) {
    RegistryKey root;
    // Stays null until a key line has parsed, so values above the first key are dropped. Children
    // are held by unique_ptr, so the pointer stays valid while later lines add keys.
    RegistryKey* current = nullptr;
    RegistryValue value;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // Without a final '\n' the last line is still parsed, and taking the full size ends the
        // loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A malformed key line sets current to null, so the values below it are skipped
            // instead of landing in the previous key. Parsing resumes with the next valid key
            // line.
            current = ParseKeyLine(line, root);
        } else if (current != nullptr && ParseValueLine(line, value)) {
            // If a name occurs twice in a key, the later line wins but the value keeps its first
            // position and spelling.
            current->SetValue(value.name, value.type, std::move(value.data));
        }
    }
    return root;
}

}  // namespace pd::registry

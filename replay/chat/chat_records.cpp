/*
 * Turns recorded chat, as XML text or as binary entries, into plain values, and finds the links
 * inside a message. For XML, a derived Parse first runs the base one, which loads the document and
 * reads mtype, and then picks its own attributes from the same "chat" element. The binary readers
 * check the format byte and the length before they step over fixed fields, and share one bounded
 * text reader. Link search works on message text alone and reports positions in it.
 */
#include "chat_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "text_convert.h"

// Clearing the document and its error lets one record parse several texts. The attribute members
// are not reset, so after a failed parse they can still hold values from an earlier one.
int CChatRecord::Parse(const std::string& text) {
    Clear();
    ClearError();
    // The parser can step a few bytes past a text's end on a broken UTF-8 sequence: zero
    // bytes behind the terminator keep it inside the buffer.
    std::vector<char> padded(text.size() + 16, '\0');
    std::copy(text.begin(), text.end(), padded.begin());
    TiXmlDocument::Parse(padded.data(), nullptr, TIXML_ENCODING_UTF8);
    if (Error())
        return 0;
    const TiXmlElement* chat = Chat();
    return chat && Attribute(chat, "mtype", m_mtype, false, 0) ? 1 : 0;
}

const TiXmlElement* CChatRecord::Chat() {
    return FirstChildElement("chat");
}

// A missing attribute returns false and leaves out as it was; a present but empty one counts as
// found.
bool CChatRecord::Attribute(const TiXmlElement* chat, const char* name, ORVString& out, bool convert, int enabled) {
    const char* value = chat ? chat->Attribute(name) : nullptr;
    if (!value)
        return false;
    if (!convert || !enabled) {
        out = ORVString(value);
        return true;
    }
    const DWORD length = static_cast<DWORD>(std::strlen(value));
    // Two bytes for each input byte and one more, so a 3-byte value gets 7. The zero fill ends the
    // string wherever the converted text stops.
    std::string ansi(2 * static_cast<size_t>(length) + 1, '\0');
    RVPUtf8ToAnsi(value, length, ansi.data(), static_cast<DWORD>(ansi.size()));
    out = ORVString(ansi.c_str());
    return true;
}

int CChatGroupRecord::Parse(const std::string& text) {
    if (!CChatRecord::Parse(text))
        return 0;
    const TiXmlElement* chat = Chat();
    // The handle keeps its raw bytes and only the name is converted. A missing handle stops the
    // test before the name is read.
    return Attribute(chat, "grouphandle", m_groupHandle, false, m_convert) &&
                   Attribute(chat, "groupname", m_groupName, true, m_convert)
               ? 1
               : 0;
}

int CChatMessageRecord::Parse(const std::string& text) {
    if (!CChatRecord::Parse(text))
        return 0;
    const TiXmlElement* chat = Chat();
    return Attribute(chat, "sendid", m_sendId, false, m_convert) && Attribute(chat, "recid", m_recId, false, m_convert) &&
                   Attribute(chat, "message", m_message, true, m_convert)
               ? 1
               : 0;
}

int CChatGroupMessageRecord::Parse(const std::string& text) {
    if (!CChatRecord::Parse(text))
        return 0;
    const TiXmlElement* chat = Chat();
    Attribute(chat, "groupid", m_groupId, false, m_convert);  // optional
    return Attribute(chat, "sendid", m_sendId, false, m_convert) &&
                   Attribute(chat, "message", m_message, true, m_convert)
               ? 1
               : 0;
}

// Reading stops at the first character that is no digit: "12a4" gives 12 and "-5" gives 0.
// "4294967297" wraps to 1.
DWORD RVPChatNumber(const ORVString& text) {
    DWORD value = 0;
    for (const char c : text.Std()) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<DWORD>(c - '0');
    }
    return value;
}

namespace {

bool ChatIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool ChatStartsWith(const std::string& lower, size_t at, const char* prefix) {
    return lower.compare(at, std::strlen(prefix), prefix) == 0;
}

// The address of a candidate word, or false when the word is no link.
bool ChatLinkAddress(const std::string& word, const std::string& lower, std::string& address, bool& explicitForm) {
    struct Form {
        const char* prefix;
        const char* scheme;  // put before the word; null: the word is its own address
    };
    static const Form kForms[] = {{"http://", nullptr}, {"https://", nullptr}, {"ftp:/", nullptr},
                                  {"ftp.", "ftp://"},   {"www.", "http://"}};
    for (const Form& form : kForms) {
        const size_t n = std::strlen(form.prefix);
        if (lower.size() > n && ChatStartsWith(lower, 0, form.prefix)) {
            explicitForm = form.scheme == nullptr;
            address = form.scheme ? std::string(form.scheme) + word : word;
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<CChatLink> RVPFindChatLinks(const std::string& text) {
    static const char kTrim[] = "\"'(),.;[]{}";
    std::vector<CChatLink> links;
    size_t i = 0;
    while (i < text.size()) {
        if (ChatIsSpace(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !ChatIsSpace(text[end]))
            ++end;
        const std::string word = text.substr(i, end - i);
        std::string lower = word;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which bytes above 127 can be.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string address;
        bool explicitForm = false;
        if (ChatLinkAddress(word, lower, address, explicitForm)) {
            CChatLink link;
            link.first = static_cast<DWORD>(i);
            link.last = static_cast<DWORD>(end - 1);
            std::string shown = word;
            if (!address.empty() && std::strchr(kTrim, address.back())) {
                address.pop_back();
                if (explicitForm)
                    shown.pop_back();
            }
            link.text = ORVString(shown.c_str(), static_cast<DWORD>(shown.size()));
            link.address = ORVString(address.c_str(), static_cast<DWORD>(address.size()));
            links.push_back(std::move(link));
        }
        i = end;
    }
    return links;
}

namespace {

// The bytes before a zero byte, at most `limit` of them, inside [p, end); moves p past
// the text and its zero byte.
std::string ChatText(const BYTE*& p, const BYTE* end, size_t limit) {
    // The search covers the smaller of the limit and what is left, so p never passes end. Without
    // a zero byte in that span, p stops right behind the bytes taken and skips nothing more.
    const size_t left = static_cast<size_t>(end - p);
    const size_t span = left < limit ? left : limit;
    const void* zero = std::memchr(p, 0, span);
    const size_t n = zero ? static_cast<size_t>(static_cast<const BYTE*>(zero) - p) : span;
    std::string out(reinterpret_cast<const char*>(p), n);
    p += n + (zero ? 1 : 0);
    return out;
}

}  // namespace

bool RVPReadChatNames(const BYTE* data, DWORD length, std::string& sender, std::string& receiver) {
    if (!data || length < 1 + 4 || data[0] != 1)
        return false;
    const BYTE* p = data + 5;
    const BYTE* end = data + length;
    std::string first = ChatText(p, end, 100);
    // The first name waits in a local until the second 32-bit value is known to fit, so a failure
    // leaves both outputs unchanged. An entry ending right after that value gives an empty
    // receiver.
    if (end - p < 4)
        return false;
    p += 4;
    receiver = ChatText(p, end, 100);
    sender = std::move(first);
    return true;
}

bool RVPReadChatMessage(const BYTE* data, DWORD length, std::string& message) {
    if (!data || length < 1)
        return false;
    DWORD at = 1;
    if (data[0] == 2) {
        if (length < 3 || data[1] != 2 || data[2] != 0)
            return false;
        at = 3;
    } else if (data[0] != 0) {
        return false;
    }
    // Here at is 1 or 3 and never above length, so the unsigned subtraction cannot wrap.
    if (length - at < 4)
        return false;
    const BYTE* p = data + at + 4;
    message = ChatText(p, data + length, length);
    return true;
}

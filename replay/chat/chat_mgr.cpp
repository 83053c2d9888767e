/*
 * Turns queued replay events into chat lines and exports the finished chat as markup. ParseMesage
 * drains m_events and routes each entry by its kind and first byte to the event, direct, cached or
 * binary path, all of which except group records end in items handed to m_ui. BuildTranscript
 * later walks those items, and HandleEditCmd passes the result to the host. Names are looked up in
 * m_users and m_groups while parsing, so users have to be loaded beforehand and a group record has
 * to precede the messages that use it.
 */
#include "chat_mgr.h"

#include <cstring>
#include <new>

#include "res_text.h"
#include "text_convert.h"

CRVPCCMgr::~CRVPCCMgr() {
    m_groups.clear();
}

std::string CRVPCCMgr::Text(UINT id, int size) const {
    return RVPTexts().Get(id, size);
}

// The start time counts in seconds and timeStamp in milliseconds, so a stamp of 61500 adds 61. The
// markers fall back to AM and PM when the text table has none.
std::string CRVPCCMgr::ClockText(DWORD timeStamp) const {
    const RVPTexts texts;
    std::string am = texts.Get(2001, 30);
    std::string pm = texts.Get(2002, 30);
    return RVPClockText(static_cast<long long>(m_startTime) + timeStamp / 1000, am.empty() ? "AM" : am,
                        pm.empty() ? "PM" : pm, texts.Get(2000, 120));
}

void CRVPCCMgr::ParseMesage() {
    // These outlive one pass of the loop: names read from one binary PDU also label later messages
    // that carry none of their own.
    std::string sender, receiver;
    // Takes the whole queue into a local, so each entry is handled once and freed when the
    // function returns.
    std::vector<std::unique_ptr<CRVPEventEntry>> events = std::move(m_events);
    m_events.clear();
    for (const auto& entry : events) {
        if (entry->kind == CRVPEventEntry::kEvent) {
            if (entry->item)
                AddEventLine(*entry->item);
            continue;
        }
        // The length check has to come before the read of byte 0 below.
        if (!entry->holder || entry->holder->GetLength() == 0)
            continue;
        const CRVPPduHolder& holder = *entry->holder;
        // Binary PDUs start with a small number, while text records start with a printable
        // character. The signed cast also sends bytes from 0x80 up, which turn negative, down the
        // binary path.
        const auto first = static_cast<signed char>(holder.GetData()[0]);
        if (first <= 2) {
            if (entry->kind != CRVPEventEntry::kData)
                continue;
            std::string a, b, message;
            if (RVPReadChatNames(holder.GetData(), holder.GetLength(), a, b)) {
                const std::string empty = Text(3801);
                sender = a.empty() ? empty : a;
                receiver = b.empty() ? empty : b;
            }
            if (RVPReadChatMessage(holder.GetData(), holder.GetLength(), message))
                AddPair(sender, receiver, message, holder.m_timeStamp);
        } else if (entry->kind == CRVPEventEntry::kData) {
            HandleChat(holder);
        } else {
            HandleCachedChat(*entry);
        }
    }
}

// The new item keeps the event's own m_event and time, and only its text is wrapped, between texts
// 3804 and 3805. Without a UI the event is dropped, not queued again.
void CRVPCCMgr::AddEventLine(const CRVPItem& event) {
    if (!m_ui)
        return;
    auto* item = new (std::nothrow) MessageItem;
    if (!item)
        return;
    item->m_text.SetText(ORVString((Text(3804) + event.m_text.ToString().Std() + Text(3805)).c_str()));
    item->m_event = event.m_event;
    item->m_timeStamp = event.m_timeStamp;
    m_ui->AddItem(item);
}

void CRVPCCMgr::AddPair(const std::string& a, const std::string& b, const std::string& message, DWORD timeStamp) {
    if (!m_ui)
        return;
    std::unique_ptr<MessageItem> header(new (std::nothrow) MessageItem);
    std::unique_ptr<MessageItem> body(new (std::nothrow) MessageItem);
    // Both items must exist before either is added, so a failed allocation can't leave a header
    // without its message.
    if (!header || !body)
        return;
    header->m_event = 1;
    header->m_timeStamp = timeStamp;
    const std::string line = RVPFormat(Text(3800), {a, b}) + Text(3802) + ClockText(timeStamp) + Text(3803);
    header->m_text.SetText(ORVString(line.c_str()));
    body->m_event = 0;
    body->m_timeStamp = timeStamp;
    body->m_text.SetText(ORVString(message.c_str(), static_cast<DWORD>(message.size())));
    // Link positions are computed from the same Text() that ChatMessageText later slices, so the
    // body text must not change after this.
    body->m_links = RVPFindChatLinks(body->Text());
    m_ui->AddItem(header.release());
    m_ui->AddItem(body.release());
}

// Handles live text records of type 2, sent from one user to another. The short probe parse reads
// the type first, so other types are ignored without a full parse.
void CRVPCCMgr::HandleChat(const CRVPPduHolder& holder) {
    const std::string text(reinterpret_cast<const char*>(holder.GetData()), holder.GetLength());
    CChatRecord probe;
    if (!probe.Parse(text) || probe.m_mtype.Std() != "2")
        return;
    CChatMessageRecord record;
    if (!record.Parse(text))
        return;
    const DWORD sendId = RVPChatNumber(record.m_sendId);
    const DWORD recId = RVPChatNumber(record.m_recId);
    if (sendId == 0 || recId == 0)
        return;
    std::string a, b;
    // Ids are compared without their low 12 bits, so 0x12345001 and 0x12345002 count as the same
    // user. With several matches the last one in the list gives the name.
    for (const auto& user : m_users) {
        if ((user->userId >> 12) == (sendId >> 12))
            a = user->name.Std();
        else if ((user->userId >> 12) == (recId >> 12))
            b = user->name.Std();
    }
    if (!a.empty() && !b.empty())
        AddPair(a, b, record.m_message.Std(), holder.m_timeStamp);
}

// Handles two types of cached record: type 1 adds a group to m_groups, and type 3 is a group
// message that needs such a group for its name.
void CRVPCCMgr::HandleCachedChat(const CRVPEventEntry& entry) {
    const CRVPPduHolder& holder = *entry.holder;
    const std::string text(reinterpret_cast<const char*>(holder.GetData()), holder.GetLength());
    CChatRecord probe;
    if (!probe.Parse(text))
        return;
    if (probe.m_mtype.Std() == "3") {
        CChatGroupMessageRecord record;
        if (!record.Parse(text))
            return;
        const DWORD sendId = RVPChatNumber(record.m_sendId);
        // The group handle comes from the entry's values, not from the record text.
        const DWORD handle = entry.values[0];
        if (sendId == 0 || handle == 0)
            return;
        // The placeholder applies only when the list is empty. If users are loaded but none
        // matches, the name stays empty and the message is dropped below; groups work the same
        // way.
        std::string a = m_users.empty() ? "Unknown User" : "";
        for (const auto& user : m_users)
            if ((user->userId >> 12) == (sendId >> 12)) {
                a = user->name.Std();
                break;
            }
        std::string b = m_groups.empty() ? "Unknown" : "";
        for (const auto& group : m_groups)
            if (RVPChatNumber(group->m_groupHandle) == handle) {
                b = group->m_groupName.Std();
                break;
            }
        if (!a.empty() && !b.empty())
            AddPair(a, b, record.m_message.Std(), holder.m_timeStamp);
    } else if (probe.m_mtype.Std() == "1") {
        auto group = std::make_unique<CChatGroupRecord>();
        if (group->Parse(text))
            m_groups.push_back(std::move(group));
    }
}

namespace {

// Markup escape of a piece of chat text, with the quotation mark too where it lands
// inside an attribute.
std::string ChatEscaped(const std::string& text, bool quotes) {
    ORVString s(text.c_str(), static_cast<DWORD>(text.size()));
    RVPEscapeMarkup(s);
    // The markup is itself carried as escaped text, so the quote is escaped twice: one decoding
    // yields &quot;, which still can't end the href value.
    if (quotes)
        s.Replace("\"", "&amp;quot;");
    return s.Std();
}

std::string ChatUtf8(const std::string& ansi) {
    // Leaves room for three UTF-8 bytes per input byte plus a terminator, so 10 bytes get a
    // 33-byte buffer, then cuts the result at the first NUL.
    std::string out(3 * ansi.size() + 3, '\0');
    RVPAnsiToUtf8(ansi.c_str(), out.data(), static_cast<DWORD>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A message line: the text with its links as anchors, escaped, line breaks as tags.
std::string ChatMessageText(const MessageItem& item) {
    std::string text = item.Text();
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.erase(text.size() >= 2 ? text.size() - 2 : 0);
    std::string out;
    size_t at = 0;
    for (const CChatLink& link : item.m_links) {
        if (link.first < at || link.last >= text.size() || link.first > link.last)
            continue;  // a link the trimmed text no longer holds
        // Positions refer to the raw text and last is inclusive, so slicing comes before escaping.
        // A link from 4 to 8 gives plain text 0 to 3, an anchor of 5 characters, and continues at
        // 9. Links must be in ascending order, as one starting before that point is skipped.
        out += ChatEscaped(text.substr(at, link.first - at), false);
        out += "&lt;a href=\"" + ChatEscaped(link.address.Std(), true) +
               "\" target=\"_blank\"&gt;&lt;font color=\"#0000FF\"&gt;";
        out += ChatEscaped(text.substr(link.first, link.last - link.first + 1), false);
        out += "&lt;/font&gt;&lt;/a&gt;";
        at = link.last + 1;
    }
    out += ChatEscaped(text.substr(at < text.size() ? at : text.size()), false);
    ORVString s(out.c_str(), static_cast<DWORD>(out.size()));
    RVPEscapeLineBreaks(s);
    return s.Std();
}

}  // namespace

std::string CRVPCCMgr::BuildTranscript() const {
    std::string out = ChatUtf8("<module name=\"chat\">\n");
    if (m_ui) {
        for (const auto& base : m_ui->m_items) {
            const CRVPItem& item = *base;
            // Whole seconds since the scope began: a scope start of 2000 and an item at 5500 give
            // 3.
            const DWORD seconds = (item.m_timeStamp - m_scopeStart) / 1000;
            const std::string stamp = "\"" + std::to_string(seconds) + "\"";
            out += ChatUtf8("<message ");
            out += ChatUtf8("timestamp=" + stamp);
            // A nonzero m_event gives a bold coloured line with one break after it; message bodies
            // get two, which leaves a blank line before the next header.
            if (item.m_event) {
                out += ChatUtf8(">");
                out += ChatUtf8("&lt;font color=\"#0065CE\"&gt;&lt;b&gt;");
                out += ChatUtf8(ChatEscaped(item.m_text.ToString().Std(), false));
                out += ChatUtf8("&lt;/b&gt;&lt;/font&gt;");
                out += ChatUtf8("&lt;br&gt;");
            } else {
                out += ChatUtf8(">");
                // Only MessageItem carries links; other items are just escaped.
                const auto* message = dynamic_cast<const MessageItem*>(&item);
                if (message) {
                    out += ChatUtf8(ChatMessageText(*message));
                } else {
                    ORVString s = item.m_text.ToString();
                    RVPEscapeMarkup(s);
                    RVPEscapeLineBreaks(s);
                    out += ChatUtf8(s.Std());
                }
                out += ChatUtf8("&lt;br&gt;");
                out += ChatUtf8("&lt;br&gt;");
            }
            out += ChatUtf8("</message>\n");
        }
    }
    out += ChatUtf8("</module>\n");
    return out;
}

// Only command 15 is served. Before a UI exists the request is remembered in m_exportPending and 0
// is returned; afterwards the result is 1 even if the host declines, and the flag is cleared only
// when it accepts.
int CRVPCCMgr::HandleEditCmd(DWORD command, DWORD, DWORD, DWORD) {
    if (command != 15 || !m_host)
        return 0;
    if (!m_ui) {
        m_exportPending = 1;
        return 0;
    }
    // The host gets a pointer into this local string, valid only during the OnExport call.
    const std::string text = BuildTranscript();
    if (m_host->OnExport(13, static_cast<DWORD>(text.size()), reinterpret_cast<const BYTE*>(text.data())))
        m_exportPending = 0;
    return 1;
}

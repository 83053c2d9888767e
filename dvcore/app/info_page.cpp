// The information page's texts, template states and shared block.
#include "info_page.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// Keeps nine meeting texts in a fixed-layout block and brings them into a template. AddInfoPage
// stores the texts and marks changed ones as pending, SetInfoTemplate names the template, and
// whichever comes second has Evaluate publish the block in shared memory and open the template.
// From there Apply takes one of two routes: a .kvf template receives document tags, another one
// has its placeholders overwritten on the whiteboard. m_state keeps a template from being opened
// twice, and ReadInfoBlock fetches the block another instance published.
constexpr DWORD kInfoAddFlag = 0x80000000;
constexpr DWORD kInfoFlagsBit = 0x4;
constexpr DWORD kInfoWhiteboardId = 0x10000;
constexpr size_t kInfoShortLimit = 256;
constexpr size_t kInfoLongLimit = 2048;
constexpr char kInfoBlank[] = "  ";

// Indexed by type minus one, so the order must match the cases in Slot: type 5 is "[meeting
// number]".
constexpr const char* kInfoPlaceholders[kDvInfoTypes] = {
    "[meeting name]",   "[password]", "[host name]",   "[teleconference info]", "[meeting number]",
    "[host key]",       "[attendee id]", "[agenda]",   "[itfn link]",
};
// The order in which a document-file template gets its placeholders.
constexpr int kInfoApplyOrder[kDvInfoTypes] = {9, 1, 2, 3, 4, 5, 6, 7, 8};

// The extension comes with its dot. A dot before the last separator belongs to a folder, so
// "v1.2/page" has no extension.
std::string InfoExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    return path.substr(dot);
}

bool InfoExtensionIs(const std::string& path, const char* extension) {
    return strcasecmp(InfoExtension(path).c_str(), extension) == 0;
}

// Double-byte lead bytes of the code pages the colons come from.
bool InfoIsLeadByte(unsigned char c) { return c >= 0x81 && c != 0xFF; }

}  // namespace

CDvInfoPage::CDvInfoPage() { ResetInfoTexts(); }

CDvInfoPage::~CDvInfoPage() { CloseInfoBlock(); }

const char* CDvInfoPage::PlaceholderName(int type) {
    return type >= 1 && type <= kDvInfoTypes ? kInfoPlaceholders[type - 1] : nullptr;
}

// Maps a type to its field, since the block's field order differs from the type numbers. Types
// outside 1 to 9 give null, which Apply checks.
char* CDvInfoPage::Slot(int type) {
    switch (type) {
    case 1: return m_block.meetingName;
    case 2: return m_block.password;
    case 3: return m_block.hostName;
    case 4: return m_block.teleconference;
    case 5: return m_block.meetingNumber;
    case 6: return m_block.hostKey;
    case 7: return m_block.attendeeId;
    case 8: return m_block.agenda;
    case 9: return m_block.linkText;
    default: return nullptr;
    }
}

// Must agree with the array sizes in CDvInfoBlock, because copying and terminating rely on it:
// types 4 and 8 have 2048 bytes, the others 256.
size_t CDvInfoPage::SlotSize(int type) const { return type == 4 || type == 8 ? kInfoLongLimit : kInfoShortLimit; }

const char* CDvInfoPage::GetText(int type) const { return const_cast<CDvInfoPage*>(this)->Slot(type); }

// Puts two blanks in every slot and clears the pending bits. The template, its state and the tags
// already set stay as they are.
void CDvInfoPage::ResetInfoTexts() {
    m_block.importing = 0;
    for (int type = 1; type <= kDvInfoTypes; ++type) {
        std::strcpy(Slot(type), kInfoBlank);
    }
    m_block.pending = 0;
}

// Returns a pointer into the given text, not a copy. The colon and the character after it are
// skipped, so "No: 123 456" gives "123 456"; a text without a colon comes back whole.
const char* CDvInfoPage::ShortenMeetingNumber(const char* text) {
    const char* end = text + std::strlen(text);
    // A label ending in the colon leaves nothing: the start stays at the end.
    auto past = [end](const char* p, size_t skip) { return static_cast<size_t>(end - p) < skip ? end : p + skip; };
    if (const char* colon = std::strchr(text, ':')) {
        return past(colon, 2);
    }
    for (const char* p = text; *p;) {
        const auto lead = static_cast<unsigned char>(p[0]);
        if (!InfoIsLeadByte(lead)) {
            ++p;
            continue;
        }
        // Double-byte characters are stepped over whole, so that a trail byte is not taken for a
        // lead: in B0 A3 BA A1 the middle bytes look like the colon A3 BA but belong to two
        // characters.
        const auto trail = static_cast<unsigned char>(p[1]);
        if ((lead == 0xA3 && trail == 0xBA) || (lead == 0xA1 && trail == 0x47)) {
            return past(p, 3);
        }
        // A lead byte right before the terminator advances by one only, so the loop still meets
        // the terminator.
        p += trail ? 2 : 1;
    }
    return text;
}

bool CDvInfoPage::IsDocumentTemplate() const { return InfoExtensionIs(m_template, ".kvf"); }

bool CDvInfoPage::SetInfoTemplate(const char* path) {
    if (!path) {
        return false;
    }
    // Naming the current template again, in whatever case, succeeds without opening it a second
    // time.
    if (!m_template.empty() && strcasecmp(m_template.c_str(), path) == 0) {
        return true;
    }
    m_template = path;
    m_state = kDvInfoUnevaluated;
    m_documentUnopened = false;
    if (!IsDocumentTemplate()) {
        // Without texts nothing is opened yet; AddInfoPage evaluates the template once they
        // arrive.
        if (m_textsGiven) {
            Evaluate();
        }
        return true;
    }
    // Named before the texts came, it is opened when they come: the whiteboard shows it then.
    m_documentUnopened = !m_textsGiven;
    ShowDocumentTemplate();
    return true;
}

void CDvInfoPage::ShowDocumentTemplate() {
    if (!m_documentUnopened) {
        // Evaluate works only in the unevaluated state, so the state is reset first. The 0 or 1 it
        // leaves is then replaced by the document-template state, whether or not the template
        // opened.
        m_state = kDvInfoUnevaluated;
        Evaluate();
    }
    m_state = kDvInfoDocumentTemplate;
    // Tags go to the opened template; set earlier they would count as given and not be set again.
    if (!m_documentUnopened) {
        ApplyPending();
    }
    if (m_hooks.dropWhiteboardBackground) {
        m_hooks.dropWhiteboardBackground();
    }
    if (m_hooks.repaint) {
        m_hooks.repaint();
    }
}

void CDvInfoPage::AddInfoPage(const char* meetingName, const char* meetingNumber, const char* hostName,
                              const char* hostKey, const char* teleconference, const char* agenda,
                              const char* password, const char* attendeeId, const char* linkText, DWORD flags) {
    // Without the add flag or a whiteboard nothing is stored, and the texts do not count as given.
    if (!(flags & kInfoAddFlag) || !m_hooks.hasWhiteboard || !m_hooks.hasWhiteboard()) {
        return;
    }
    m_infoFlags = (flags & kInfoFlagsBit) ? 1 : 0;
    const struct {
        int type;
        const char* text;
    } given[] = {{1, meetingName}, {5, meetingNumber}, {3, hostName}, {6, hostKey},   {4, teleconference},
                 {8, agenda},      {2, password},      {7, attendeeId}, {9, linkText}};
    for (const auto& [type, original] : given) {
        const size_t limit = SlotSize(type);
        const char* text = original;
        // A missing, empty or overlong text becomes a blank. After a reset the slots hold two
        // blanks, so a single blank counts as a change and becomes pending, while a missing link
        // (type 9) equals its slot and does not.
        if (!text || !*text || strnlen(text, limit + 1) > limit) {
            text = type == 9 ? kInfoBlank : " ";
        } else if (type == 5) {
            text = ShortenMeetingNumber(text);
        }
        // Keeps one byte for the terminator, so a short slot takes at most 255 characters.
        std::string kept(text, strnlen(text, limit - 1));
        char* slot = Slot(type);
        // Only a changed text is marked and passed on. Type n uses bit n - 1, so the meeting
        // number (5) sets 0x10.
        if (kept != slot) {
            std::memcpy(slot, kept.c_str(), kept.size() + 1);
            m_block.pending |= 1u << (type - 1);
            if (m_state == kDvInfoDocumentTemplate && !m_documentUnopened) {
                Apply(type);
            }
        }
    }
    m_textsGiven = true;
    // The flag is cleared first, because ShowDocumentTemplate opens the template and applies the
    // texts only when it is off.
    if (m_documentUnopened) {
        m_documentUnopened = false;
        ShowDocumentTemplate();
    } else if (!m_template.empty()) {
        Evaluate();
    }
}

// Publishes the block before opening the template, so that it exists when the hook runs. If
// publishing fails, or the extension is none of the three, the state stays unevaluated and the
// next AddInfoPage tries again.
void CDvInfoPage::Evaluate() {
    if (m_state != kDvInfoUnevaluated) {
        return;
    }
    CloseInfoBlock();
    if (!PublishInfoBlock()) {
        return;
    }
    if (InfoExtensionIs(m_template, ".ppt") || InfoExtensionIs(m_template, ".pptx") ||
        InfoExtensionIs(m_template, ".kvf")) {
        m_state = m_hooks.openTemplate && m_hooks.openTemplate(m_template.c_str()) ? 1 : 0;
    }
}

void CDvInfoPage::Apply(int type) {
    const char* text = Slot(type);
    if (!text) {
        return;
    }
    // Document templates go by tags and neither consult nor clear the pending bits; SetDocumentTag
    // itself filters out unchanged texts.
    if (IsDocumentTemplate()) {
        SetDocumentTag(kInfoWhiteboardId, PlaceholderName(type), text);
        return;
    }
    const DWORD bit = 1u << (type - 1);
    if (!(m_block.pending & bit) || !*text || !m_hooks.hasWhiteboard || !m_hooks.hasWhiteboard() ||
        !m_hooks.setPlaceholderText || !m_hooks.setPlaceholderText(type, text)) {
        return;
    }
    if (m_hooks.repaint) {
        m_hooks.repaint();
    }
    // Cleared only after the hook has written the text, so one whose placeholder is not there yet
    // stays pending for a later ApplyPending.
    m_block.pending &= ~bit;
}

void CDvInfoPage::ApplyPending() {
    for (int type : kInfoApplyOrder) {
        Apply(type);
    }
}

bool CDvInfoPage::SetDocumentTag(DWORD documentId, const char* name, const char* text) {
    if (!name || !text) {
        return false;
    }
    // Names are brought to the bracketed form before the lookup, so "agenda" and "[agenda]" share
    // one tag.
    std::string tag = name;
    if (tag.empty() || tag.front() != '[') {
        tag.insert(tag.begin(), '[');
    }
    if (tag.size() < 2 || tag.back() != ']') {
        tag.push_back(']');
    }
    auto found = std::find_if(m_tags.begin(), m_tags.end(), [&](const CDvDocumentTag& t) {
        return t.kind == 0 && t.documentId == documentId && t.name == tag;
    });
    if (found != m_tags.end()) {
        // An unchanged text succeeds without calling the hook again.
        if (found->text == text) {
            return true;
        }
        found->text = text;
    } else {
        m_tags.push_back(CDvDocumentTag{0, documentId, tag, text});
    }
    if (m_hooks.setDocumentTag) {
        m_hooks.setDocumentTag(documentId, tag.c_str(), text);
    }
    return true;
}

// Shares a snapshot: later changes to m_block do not reach the mapping until it is published
// again. The view is released at once, but m_shared stays open because the named mapping lasts
// only while something holds it.
bool CDvInfoPage::PublishInfoBlock() {
    CloseInfoBlock();
    m_shared = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CDvInfoBlock),
                                  kDvInfoSharedName);
    if (!m_shared) {
        return false;
    }
    void* view = MapViewOfFile(m_shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CDvInfoBlock));
    if (!view) {
        CloseInfoBlock();
        return false;
    }
    std::memcpy(view, &m_block, sizeof(CDvInfoBlock));
    UnmapViewOfFile(view);
    return true;
}

// Replaces the whole local block, including the sender's pending bits, which let Apply write those
// texts here. The handle stays local, so reading does not make IsInfoBlockShared true.
bool CDvInfoPage::ReadInfoBlock() {
    HANDLE shared = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kDvInfoSharedName);
    if (!shared) {
        return false;
    }
    void* view = MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CDvInfoBlock));
    if (!view) {
        CloseHandle(shared);
        return false;
    }
    std::memcpy(&m_block, view, sizeof(CDvInfoBlock));
    UnmapViewOfFile(view);
    CloseHandle(shared);
    // Another process wrote the slots: each is ended within its size.
    for (int type = 1; type <= kDvInfoTypes; ++type) {
        Slot(type)[SlotSize(type) - 1] = '\0';
    }
    // Set after the copy, which would otherwise overwrite it with the sender's value.
    m_block.importing = 1;
    return true;
}

// May be called repeatedly, since the handle is nulled once closed; the destructor, Evaluate and
// PublishInfoBlock all rely on that.
void CDvInfoPage::CloseInfoBlock() {
    if (m_shared) {
        CloseHandle(m_shared);
        m_shared = nullptr;
    }
}

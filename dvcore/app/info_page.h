// The information page: the nine meeting texts a template's placeholders are replaced with,
// kept in the block that is also shared between viewer instances as "InfoSharedData".
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The shared block's exact layout (5896 bytes, little-endian).
struct CDvInfoBlock {
    DWORD importing;
    char meetingName[256];
    char meetingNumber[256];
    char hostName[256];
    char hostKey[256];
    char teleconference[2048];
    char attendeeId[256];
    char password[256];
    char agenda[2048];
    char linkText[256];
    DWORD pending;
};
static_assert(sizeof(CDvInfoBlock) == 5896, "the shared block's layout");
static_assert(offsetof(CDvInfoBlock, agenda) == 3588, "the shared block's layout");

// A tag set on a document: kind, document id, name and text.
struct CDvDocumentTag {
    int kind = 0;
    DWORD documentId = 0;
    std::string name;
    std::string text;
};

inline constexpr char kDvInfoSharedName[] = "InfoSharedData";
inline constexpr int kDvInfoTypes = 9;
// Template states: not yet evaluated, and a document-file template.
inline constexpr int kDvInfoUnevaluated = 255;
inline constexpr int kDvInfoDocumentTemplate = 2;

class CDvInfoPage {
public:
    // What the info page needs of the application; unset ones do nothing.
    struct Hooks {
        std::function<bool()> hasWhiteboard;
        // Opens the template as the information page; true when it opened.
        std::function<bool(const char* path)> openTemplate;
        std::function<void(DWORD documentId, const char* name, const char* text)> setDocumentTag;
        // Writes the text at the whiteboard's position recorded for the placeholder; false
        // when the whiteboard has none.
        std::function<bool(int type, const char* text)> setPlaceholderText;
        std::function<void()> repaint;
        // The whiteboard's shown page forgets its finished picture, so the next paint draws
        // the texts set since.
        std::function<void()> dropWhiteboardBackground;
    };

    CDvInfoPage();
    ~CDvInfoPage();
    CDvInfoPage(const CDvInfoPage&) = delete;
    CDvInfoPage& operator=(const CDvInfoPage&) = delete;

    Hooks& GetHooks() { return m_hooks; }
    bool SetInfoTemplate(const char* path);
    void AddInfoPage(const char* meetingName, const char* meetingNumber, const char* hostName, const char* hostKey,
                     const char* teleconference, const char* agenda, const char* password, const char* attendeeId,
                     const char* linkText, DWORD flags);
    void ResetInfoTexts();
    bool PublishInfoBlock();
    bool ReadInfoBlock();
    void CloseInfoBlock();
    // While the information block is published for other viewer instances.
    bool IsInfoBlockShared() const { return m_shared != nullptr; }
    bool SetDocumentTag(DWORD documentId, const char* name, const char* text);
    // Every placeholder applied again, in the placeholders' order: the texts that came while a
    // presentation template was still being imported reach its pages.
    void ApplyPending();

    const CDvInfoBlock& GetBlock() const { return m_block; }
    // The slot of a placeholder type (1 to 9); null for others.
    const char* GetText(int type) const;
    int GetTemplateState() const { return m_state; }
    int GetInfoFlags() const { return m_infoFlags; }
    const std::vector<CDvDocumentTag>& GetTags() const { return m_tags; }
    // The placeholder's name ("[meeting name]" ...); null outside 1 to 9.
    static const char* PlaceholderName(int type);
    // The meeting number's digits after a label ending in an ASCII or full-width colon.
    static const char* ShortenMeetingNumber(const char* text);

private:
    char* Slot(int type);
    size_t SlotSize(int type) const;
    void Evaluate();
    void Apply(int type);
    bool IsDocumentTemplate() const;
    // Opens a document-file template when it is still to be opened, and gives it every text.
    void ShowDocumentTemplate();

    CDvInfoBlock m_block{};
    Hooks m_hooks;
    std::string m_template;
    int m_state = kDvInfoUnevaluated;
    bool m_textsGiven = false;
    // A document-file template named before any texts: not opened yet.
    bool m_documentUnopened = false;
    int m_infoFlags = 0;
    HANDLE m_shared = nullptr;
    std::vector<CDvDocumentTag> m_tags;
};

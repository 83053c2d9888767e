// The recorded chat: records of the XML form, the older binary form, and the links that
// chat texts carry.
#pragma once

#include <windows.h>

#include <string>
#include <tinyxml.h>
#include <vector>

#include "orvbase/orv_string.h"

// One XML record, element "chat". Parse reads the element and its mtype; the derived
// classes read their own attributes and fail without a required one.
class CChatRecord : public TiXmlDocument {
public:
    using TiXmlDocument::Parse;
    CChatRecord() = default;
    ~CChatRecord() override = default;

    // 1 when the text holds a "chat" element with an mtype (and, in a derived class, its
    // required attributes).
    virtual int Parse(const std::string& text);

    int m_type = 0;
    ORVString m_mtype;
    int m_convert = 1;

protected:
    const TiXmlElement* Chat();
    // The attribute's text, converted from UTF-8 when asked and the record converts.
    static bool Attribute(const TiXmlElement* chat, const char* name, ORVString& out, bool convert, int enabled);
};

class CChatGroupRecord : public CChatRecord {
public:
    CChatGroupRecord() { m_type = 1; }
    int Parse(const std::string& text) override;
    ORVString m_groupName;
    ORVString m_groupHandle;
};

class CChatMessageRecord : public CChatRecord {
public:
    CChatMessageRecord() { m_type = 2; }
    int Parse(const std::string& text) override;
    ORVString m_sendId;
    ORVString m_recId;
    ORVString m_message;
};

class CChatGroupMessageRecord : public CChatRecord {
public:
    CChatGroupMessageRecord() { m_type = 3; }
    int Parse(const std::string& text) override;
    ORVString m_groupId;
    ORVString m_sendId;
    ORVString m_message;
};

// An id kept as decimal text; an empty or non-numeric text reads as 0, and a value past
// 32 bits keeps its low 32 bits.
DWORD RVPChatNumber(const ORVString& text);

struct CChatLink {
    DWORD first = 0;  // character indexes in the item's text, both inclusive
    DWORD last = 0;
    ORVString text;
    ORVString address;
    ORVString extra;
};

// The web and FTP addresses of a chat text.
std::vector<CChatLink> RVPFindChatLinks(const std::string& text);

// The binary form. Names: format byte 1, a 32-bit value, the sender's name up to a zero
// byte (at most 100 bytes), a 32-bit value, the receiver's name. Every field is read
// inside the entry; false for another format or a record that ends early.
bool RVPReadChatNames(const BYTE* data, DWORD length, std::string& sender, std::string& receiver);
// Message: format byte 0 (or 2 followed by a 16-bit 2), a 32-bit value, the text up to a
// zero byte or the end of the entry.
bool RVPReadChatMessage(const BYTE* data, DWORD length, std::string& message);

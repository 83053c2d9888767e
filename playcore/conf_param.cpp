/*
 * Holds the parameters of one recorded meeting and streams them out for the host. The constructor
 * drops over-long texts and reformats the name and the number, so writing only passes on stored
 * values. The host name can still be replaced after construction, which the data parser does just
 * before it writes the record.
 */
#include "conf_param.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A text that is absent or longer than the limit stays empty.
ORVString Bounded(const char* text) {
    if (!text || std::strlen(text) > CRVPConfParam::kMaxText)
        return ORVString();
    return ORVString(text);
}

}  // namespace

CRVPConfParam::CRVPConfParam(DWORD conferenceId, const char* name, const char* number, const char* thirdText,
                             BYTE byteValue, DWORD value2, DWORD value3, const char* hostName)
    : m_conferenceId(conferenceId),
      m_name(NameText(Bounded(name), conferenceId)),
      m_number(NumberText(Bounded(number))),
      m_thirdText(Bounded(thirdText)),
      m_byteValue(byteValue),
      m_value2(value2),
      m_value3(value3),
      m_hostName(Bounded(hostName)) {}

void CRVPConfParam::SetHostName(const char* hostName) {
    // An over-long text does replace the stored name, with an empty one.
    if (hostName)
        m_hostName = Bounded(hostName);
}

int CRVPConfParam::Write(ORVDataStream& stream) const {
    if (!stream.IsOk())
        return 0;
    stream << m_conferenceId << m_name << m_number << m_thirdText << m_byteValue << m_value2 << m_value3
           << m_hostName;
    return 1;
}

ORVString CRVPConfParam::NameText(const char* name, DWORD conferenceId) {
    std::string text = name ? name : "";
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return ORVString(text.c_str());
    const std::string tail = text.substr(dot + 1);
    char* end = nullptr;
    const unsigned long value = std::strtoul(tail.c_str(), &end, 10);
    // The digit check is needed because strtoul also takes a sign or leading blanks. With id 123,
    // "Weekly.123" and "Weekly.0123" both become "Weekly", while "Weekly.12a" stays whole.
    if (!tail.empty() && *end == '\0' && tail.find_first_not_of("0123456789") == std::string::npos &&
        value == conferenceId)
        text.erase(dot);
    return ORVString(text.c_str());
}

ORVString CRVPConfParam::NumberText(const char* digits) {
    const std::string in = digits ? digits : "";
    // "12345" leaves 2, so one zero goes in front and the result is "012 345". A length divisible
    // by three takes the other branch, which ends in a space: "123456" gives "123 456 ". An empty
    // text stays empty.
    const size_t first = in.size() % 3;
    std::string out;
    size_t pos = 0;
    if (first) {
        out.append(3 - first, '0');
        out.append(in, 0, first);
        pos = first;
        for (; pos < in.size(); pos += 3)
            out += ' ' + in.substr(pos, 3);
    } else {
        for (; pos < in.size(); pos += 3)
            out += in.substr(pos, 3) + ' ';
    }
    return ORVString(out.c_str());
}

// The player's resource texts as the plug-ins use them, the clock texts of their lists and
// transcripts, and a formatter that takes only text and number arguments, so a resource
// text cannot make it read what was not passed.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "player_mgr.h"

// Texts of the player's resource module, found beside the player framework; every lookup
// of a missing module or id gives the fallback.
class RVPTexts {
public:
    RVPTexts() : m_loader("\\rvpres.dll") {}
    std::string Get(UINT id, int bufferSize = 100, const char* fallback = "") const;

private:
    CRVPResLoader m_loader;
};

// One argument of RVPFormat: "%s" takes a text, "%d" or "%ld" a number.
struct RVPFormatArg {
    RVPFormatArg(const char* text) : text(text ? text : "") {}
    RVPFormatArg(const std::string& text) : text(text) {}
    RVPFormatArg(long long number) : number(number), isNumber(true) {}
    std::string text;
    long long number = 0;
    bool isNumber = false;
};

// Fills "%s", "%d", "%ld" and "%u" in order ("%%" is one percent sign); a directive
// without an argument, or of an unknown kind, is written as it stands.
std::string RVPFormat(const std::string& format, std::initializer_list<RVPFormatArg> args);

// "%02d:%02d:%02d %s" of the local time of `seconds`: the hour less 12 from 13 on, `pm`
// from 12:00 on and `am` before; `failed` when the time cannot be converted.
std::string RVPClockText(long long seconds, const std::string& am, const std::string& pm, const std::string& failed);

/*
 * Turns resource ids, format strings and times into the texts that the plug-ins show. Lookups go
 * through the loader and end in a fallback, while formatting and clock texts work only on what
 * they are passed.
 */
#include "res_text.h"

#include <cstdio>
#include <ctime>
#include <vector>

std::string RVPTexts::Get(UINT id, int bufferSize, const char* fallback) const {
    // At least two bytes, so there is room for one character and its terminator.
    std::vector<char> buffer(static_cast<size_t>(bufferSize > 1 ? bufferSize : 2), '\0');
    const int n = m_loader.LoadString(id, buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0)
        return fallback ? fallback : "";
    return std::string(buffer.data(), static_cast<size_t>(n) < buffer.size() ? static_cast<size_t>(n) : buffer.size() - 1);
}

std::string RVPFormat(const std::string& format, std::initializer_list<RVPFormatArg> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (format[end] == 'l')
            ++end;
        const char kind = end < format.size() ? format[end] : '\0';
        // Only the percent sign is written here; the loop then copies the rest as plain text, so
        // "%x" comes out as "%x" and uses up no argument.
        if ((kind != 's' && kind != 'd' && kind != 'u') || next == args.end()) {
            out += format[i];
            continue;
        }
        const RVPFormatArg& arg = *next++;
        if (kind == 's')
            out += arg.isNumber ? std::to_string(arg.number) : arg.text;
        else
            out += arg.isNumber ? std::to_string(arg.number) : std::string("0");
        i = end;
    }
    return out;
}

std::string RVPClockText(long long seconds, const std::string& am, const std::string& pm, const std::string& failed) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return failed;
    // 13 becomes 01 and 12 stays 12, while midnight stays 00 with `am`.
    const int hour = local.tm_hour > 12 ? local.tm_hour - 12 : local.tm_hour;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%02d:%02d:%02d %s", hour, local.tm_min, local.tm_sec,
                  (local.tm_hour >= 12 ? pm : am).c_str());
    return buffer;
}

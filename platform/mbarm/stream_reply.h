// The Redis back end's readers of what the server answers: the stream's entries and a
// property hash. The server is outside the process: every reply is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend.h"

struct redisReply;
struct redisReader;

namespace mbarm {

bool ParseU32(const redisReply* reply, uint32_t& out);
bool ParseU64(const char* text, size_t length, uint64_t& out);
// A reader's cursor: the id of the last entry it passed and the count n of the last
// message it took ("<id> <n>"), or empty before the first. False when malformed.
bool SplitCursor(const std::string& cursor, std::string& id, uint64_t& n);

// The read script's answer {tick id, [[id, [field, value, ...]], ...]}: the messages after
// the cursor, which moves past every entry read. Each message carries its count n; an
// entry without a valid count, or with one already passed, is someone else's and skipped,
// as is a message whose data was over the limit. kOverrun when a count is missing after
// the cursor (trimmed) or the answer is malformed; the events before the fault are kept.
// trimmedPast, when given, is asked at a missing count whether the stream lost entries
// after the cursor's entry (id); when not, the count was taken by someone who wrote it
// late or never: the message is taken and later ones with a count passed are skipped.
ReadResult ParseStreamReply(const redisReply* reply, std::string& cursor, std::vector<Event>& out,
                            std::string* tick = nullptr,
                            const std::function<bool(const std::string& id)>& trimmedPast = {});
// True when entry id a is the same as or older than b; false when either is malformed.
bool EntryIdNotAfter(const std::string& a, const std::string& b);
// The state hash's answer (item, "n sender target priority seq data" pairs): the messages
// of a count below threshold, in count order; malformed values are skipped.
bool ParseStateReply(const redisReply* reply, uint64_t threshold, std::vector<Event>& out);
// Makes the reader refuse an array longer than any answer the engine asks for, which it
// would otherwise allocate in full from a few bytes of the server's.
void BoundReplies(redisReader* reader);

// HGETALL's answer for a property: node -> value; malformed pairs are skipped.
bool ParsePropertiesReply(const redisReply* reply, std::map<uint32_t, std::string>& out);

}  // namespace mbarm

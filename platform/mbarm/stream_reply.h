// The Redis back end's readers of what the server answers: the stream's entries and a
// property hash. The server is outside the process: every reply is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "backend.h"

struct redisReply;
struct redisReader;

namespace mbarm {

// Entries get ids "1-n": n counts the conference's messages, so a gap shows a trim.
inline constexpr const char* kEntryIdPrefix = "1-";

bool ParseU32(const redisReply* reply, uint32_t& out);
bool ParseU64(const char* text, size_t length, uint64_t& out);
// The count n of an entry id "1-n".
bool EntryNumber(const std::string& id, uint64_t& n);
// An empty or "0-0" cursor stands before the stream's first entry.
bool IsStart(const std::string& cursor);

// XREAD's answer for one stream: the events after the cursor, which moves past them.
// kOverrun when an entry is missing after the cursor (trimmed) or the reply is malformed;
// the events before the fault are kept.
ReadResult ParseStreamReply(const redisReply* reply, std::string& cursor,
                            std::vector<Event>& out);
// Makes the reader refuse an array longer than any answer the engine asks for, which it
// would otherwise allocate in full from a few bytes of the server's.
void BoundReplies(redisReader* reader);

// HGETALL's answer for a property: node -> value; malformed pairs are skipped.
bool ParsePropertiesReply(const redisReply* reply, std::map<uint32_t, std::string>& out);

}  // namespace mbarm

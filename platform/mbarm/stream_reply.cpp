// Readers of the Redis server's answers for the engine's back end.
#include "stream_reply.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mbarm {
namespace {

// Elements of one array in an answer: far above a read batch or a conference's roster.
constexpr int kMaxReplyElements = 1 << 18;

// The function table the library gave the first reader, and a copy of it that differs only in
// createArray. Both are set once by BoundReplies and then shared by the readers it handles, so the
// copy has to be static.
redisReplyObjectFunctions* g_library = nullptr;
redisReplyObjectFunctions g_bounded;

void* CreateBoundedArray(const redisReadTask* task, int elements) {
    // Null makes the reader fail the reply (out of memory) rather than allocate.
    return elements > kMaxReplyElements ? nullptr : g_library->createArray(task, elements);
}

// An entry id: digits, '-', digits.
constexpr size_t kMaxIdLength = 41;

// Accepts "5-0" but not "-5", "5-" or "1-2-3". The length limit leaves room for two numbers of 20
// digits and the dash.
bool IsEntryId(const char* text, size_t length) {
    if (length == 0 || length > kMaxIdLength) {
        return false;
    }
    size_t dash = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '-') {
            // A dash at index 0 is refused, so 0 in dash can stand for "none seen yet".
            if (dash || i == 0 || i + 1 == length) {
                return false;
            }
            dash = i;
        } else if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return dash != 0;
}

constexpr int kNoCount = 0;    // no count: not an entry of the engine's
constexpr int kBroken = 1;     // a count, but some other field is malformed
constexpr int kComplete = 2;

// Goes through all name and value pairs even after a malformed one, because the count may come
// later and decides whether the entry holds a place in the sequence. A name without a value at the
// end is ignored. Data over the limit is reported through refused, apart from the result.
int ParseFields(const redisReply* fields, Event& event, uint64_t& n, bool& refused) {
    bool haveKind = false, haveCount = false, broken = false;
    for (size_t f = 0; f + 1 < fields->elements; f += 2) {
        const redisReply* name = fields->element[f];
        const redisReply* value = fields->element[f + 1];
        // A name that is not exactly one character breaks the entry, while an unknown single
        // letter is passed over below.
        if (name->type != REDIS_REPLY_STRING || name->len != 1 ||
            value->type != REDIS_REPLY_STRING) {
            broken = true;
            continue;
        }
        uint32_t number = 0;
        switch (name->str[0]) {
            case 'n':
                // Zero is no valid count: a cursor that has taken no message holds 0.
                haveCount = ParseU64(value->str, value->len, n) && n > 0;
                break;
            case 'k':
                // The range is checked before the cast, so only 1 to 3 become an EventKind.
                if (!ParseU32(value, number) || number < 1 || number > 3) {
                    broken = true;
                    break;
                }
                event.kind = static_cast<EventKind>(number);
                haveKind = true;
                break;
            case 's':
                broken = broken || !ParseU32(value, event.sender);
                break;
            case 't':
                broken = broken || !ParseU32(value, event.target);
                break;
            case 'p':
                broken = broken || !ParseU32(value, event.priority);
                break;
            case 'q':
                broken = broken || !ParseU64(value->str, value->len, event.seq);
                break;
            case 'd':
                // Compared before copying, so data over the limit is never duplicated; data of
                // exactly kMaxPayload is taken.
                if (value->len > kMaxPayload) {
                    refused = true;
                } else {
                    event.bytes.assign(value->str, value->len);
                }
                break;
            case 'x':  // the server left out data over the limit
                refused = true;
                break;
            default:
                break;
        }
    }
    if (!haveCount) {
        return kNoCount;
    }
    return haveKind && !broken ? kComplete : kBroken;
}

}  // namespace

bool ParseU32(const redisReply* r, uint32_t& out) {
    uint64_t value = 0;
    // Ten digits are enough for 4294967295; 4294967296 passes the length test and is stopped by
    // the comparison with UINT32_MAX.
    if (!r || r->type != REDIS_REPLY_STRING || r->len > 10 ||
        !ParseU64(r->str, r->len, value) || value > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Nineteen digits always fit in 64 bits, so the sum below can't overflow; a longer text is refused
// whatever its value. The result is written only on success.
bool ParseU64(const char* text, size_t length, uint64_t& out) {
    if (length == 0 || length > 19) {
        return false;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    out = value;
    return true;
}

// "5-0 12" gives id "5-0" and count 12. An empty cursor is valid and means nothing was passed yet.
// On false, id and n may already have been changed.
bool SplitCursor(const std::string& cursor, std::string& id, uint64_t& n) {
    if (cursor.empty()) {
        id.clear();
        n = 0;
        return true;
    }
    size_t space = cursor.find(' ');
    if (space == 0 || space == std::string::npos || space > kMaxIdLength ||
        !ParseU64(cursor.data() + space + 1, cursor.size() - space - 1, n)) {
        return false;
    }
    id = cursor.substr(0, space);
    return IsEntryId(id.data(), id.size());
}

bool EntryIdNotAfter(const std::string& a, const std::string& b) {
    if (!IsEntryId(a.data(), a.size()) || !IsEntryId(b.data(), b.size())) {
        return false;
    }
    const size_t da = a.find('-'), db = b.find('-');
    // The halves are compared as numbers, since as text "10-0" would sort before "9-0". Equal ids
    // count as not after.
    uint64_t ams = 0, aseq = 0, bms = 0, bseq = 0;
    if (!ParseU64(a.data(), da, ams) || !ParseU64(a.data() + da + 1, a.size() - da - 1, aseq) ||
        !ParseU64(b.data(), db, bms) || !ParseU64(b.data() + db + 1, b.size() - db - 1, bseq)) {
        return false;
    }
    return ams < bms || (ams == bms && aseq <= bseq);
}

// Takes entries in stream order and moves the cursor with each one it passes. On kOverrun the
// cursor stays at the last entry passed, and events already appended to out remain there.
ReadResult ParseStreamReply(const redisReply* reply, std::string& cursor, std::vector<Event>& out,
                            std::string* tick, const std::function<bool(const std::string& id)>& trimmedPast) {
    std::string id;
    uint64_t last = 0;
    if (!SplitCursor(cursor, id, last)) {
        return ReadResult::kOverrun;
    }
    // With an empty cursor there is no earlier count to compare with, so the first counted entry
    // is taken whatever its number.
    bool start = cursor.empty();
    // No answer means nothing new: cursor, out and tick stay as they were.
    if (!reply || reply->type == REDIS_REPLY_NIL) {
        return ReadResult::kOk;
    }
    // {tick, [[id, [field, value, ...]], ...]}
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 ||
        reply->element[0]->type != REDIS_REPLY_STRING ||
        !IsEntryId(reply->element[0]->str, reply->element[0]->len) ||
        reply->element[1]->type != REDIS_REPLY_ARRAY) {
        return ReadResult::kOverrun;
    }
    // Set before the entries are looked at, so the caller gets it even when one of them ends the
    // read with kOverrun.
    if (tick) {
        tick->assign(reply->element[0]->str, reply->element[0]->len);
    }
    const redisReply* entries = reply->element[1];
    for (size_t i = 0; i < entries->elements; ++i) {
        const redisReply* entry = entries->element[i];
        if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2 ||
            entry->element[0]->type != REDIS_REPLY_STRING ||
            !IsEntryId(entry->element[0]->str, entry->element[0]->len) ||
            entry->element[1]->type != REDIS_REPLY_ARRAY) {
            return ReadResult::kOverrun;
        }
        std::string entryId(entry->element[0]->str, entry->element[0]->len);
        Event event;
        uint64_t n = 0;
        bool refused = false;
        int fields = ParseFields(entry->element[1], event, n, refused);
        // Only the id moves on here: from cursor "5-0 7", an entry 6-0 with count 7 leads to "6-0
        // 7".
        if (fields == kNoCount || (!start && n <= last)) {
            cursor = entryId + " " + std::to_string(last);  // not the engine's: passed over
            continue;
        }
        // The messages a reader has not seen were trimmed away.
        if (!start && n != last + 1) {
            // The cursor's entry: the last one passed, or the one the read started after.
            std::string passed = cursor.substr(0, cursor.find(' '));
            // After 7, a count of 9 means 8 is missing. Without trimmedPast that is taken as
            // trimmed. If trimmedPast says no, 9 is accepted and an 8 that turns up later is
            // skipped as already passed.
            if (!trimmedPast || passed.empty() || trimmedPast(passed)) {
                return ReadResult::kOverrun;
            }
        }
        start = false;
        // The count is used up even if the message is broken or refused. Otherwise the next entry
        // would look like a gap.
        last = n;
        cursor = entryId + " " + std::to_string(last);
        if (fields == kComplete && !refused) {
            out.push_back(std::move(event));
        }
    }
    return ReadResult::kOk;
}

// The reply is a flat list of item and value in turn, and the item names are not used. False means
// the reply was no array; a bad value only drops itself.
bool ParseStateReply(const redisReply* reply, uint64_t threshold, std::vector<Event>& out) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY) {
        return false;
    }
    std::vector<std::pair<uint64_t, Event>> kept;
    for (size_t i = 0; i + 1 < reply->elements; i += 2) {
        const redisReply* value = reply->element[i + 1];
        if (value->type != REDIS_REPLY_STRING) {
            continue;
        }
        // n sender target priority seq data
        const char* text = value->str;
        size_t length = value->len, at = 0;
        uint64_t numbers[5] = {};
        bool fine = true;
        // Each number must end in a space, and the data is whatever follows the fifth, so it may
        // be empty or hold spaces itself. "12 65537 1 2 40 a b" gives count 12, sender 65537,
        // target 1, priority 2, seq 40 and data "a b".
        for (uint64_t& number : numbers) {
            size_t space = at;
            while (space < length && text[space] != ' ') {
                ++space;
            }
            if (space >= length || !ParseU64(text + at, space - at, number)) {
                fine = false;
                break;
            }
            at = space + 1;
        }
        // fine has to be tested first: only then is at known to lie within the text, so that
        // length - at can't wrap. The 32-bit checks come before the narrowing casts below.
        if (!fine || numbers[0] >= threshold || numbers[1] > UINT32_MAX ||
            numbers[2] > UINT32_MAX || numbers[3] > UINT32_MAX || length - at > kMaxPayload) {
            continue;
        }
        Event event;
        event.kind = EventKind::kData;
        event.sender = static_cast<uint32_t>(numbers[1]);
        event.target = static_cast<uint32_t>(numbers[2]);
        event.priority = static_cast<uint32_t>(numbers[3]);
        event.seq = numbers[4];
        event.bytes.assign(text + at, length - at);
        kept.push_back({numbers[0], std::move(event)});
    }
    // In the order they were set; those put back after a restart (0) by sender and count.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second.sender != b.second.sender ? a.second.sender < b.second.sender
                                                  : a.second.seq < b.second.seq;
    });
    for (auto& entry : kept) {
        out.push_back(std::move(entry.second));
    }
    return true;
}

// Call it before the reader parses replies, as arrays already read were not bounded. A reader
// whose table is neither the saved one nor the copy is left alone, and a second call for the same
// reader changes nothing.
void BoundReplies(redisReader* reader) {
    static std::once_flag once;
    std::call_once(once, [reader] {
        g_library = reader->fn;
        // A copy is changed rather than the library's own table, which other readers in the
        // process may share.
        g_bounded = *reader->fn;
        g_bounded.createArray = CreateBoundedArray;
    });
    if (reader->fn == g_library) {
        reader->fn = &g_bounded;
    }
}

bool ParsePropertiesReply(const redisReply* reply, std::map<uint32_t, std::string>& out) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY) {
        return false;
    }
    // Cleared only once the reply is known to be an array, so a failed read leaves the old
    // properties in place, while an empty array empties them.
    out.clear();
    for (size_t i = 0; i + 1 < reply->elements; i += 2) {
        uint32_t node = 0;
        const redisReply* value = reply->element[i + 1];
        if (ParseU32(reply->element[i], node) && value->type == REDIS_REPLY_STRING &&
            value->len <= kMaxPayload) {
            out[node].assign(value->str, value->len);
        }
    }
    return true;
}

}  // namespace mbarm

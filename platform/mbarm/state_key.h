// What a conference keeps of its messages besides the stream: node-addressed public and
// private data are state, which a participant gets as it stands when it joins (or comes
// back after missing part of the stream), not only as later changes.
#pragma once

#include <string>

namespace mbarm {

struct StateChange {
    enum class Op {
        kNone,     // a message like any other
        kKeep,     // keep it under item, in place of what the item held
        kRemove,   // forget the items of group that start with prefix
        kClear,    // forget every item of group
        kReplace,  // forget every item of group, then keep it under item
    };
    Op op = Op::kNone;
    std::string group;
    std::string item;
    std::string prefix;
};

// The state a message sets, from its node envelope: the node's path, public (2) or
// private (3) data, the room, the data id (and for private data the sender's value) and
// the option. Anything else, and anything malformed, is no state.
StateChange ClassifyState(const std::string& bytes);

}  // namespace mbarm

// The environment the rich-media nodes answer to, set for a test's scope and cleared on every way
// out of it, so that a node outliving a failed test never reaches an environment that is gone.
#pragma once

#include "node_kvf.h"

struct KvfEnvironmentInUse {
    explicit KvfEnvironmentInUse(IPDKVFEnvironment* environment) { PDSetKVFEnvironment(environment); }
    ~KvfEnvironmentInUse() { PDSetKVFEnvironment(nullptr); }
    KvfEnvironmentInUse(const KvfEnvironmentInUse&) = delete;
    KvfEnvironmentInUse& operator=(const KvfEnvironmentInUse&) = delete;
};

// The provider: one per process, holding each conference's data bandwidth, shared by
// every instance of that conference.
#include <map>
#include <memory>
#include <mutex>

#include "arm_node_controller.h"
#include "arm_provider.h"

#define MBARM_EXPORT extern "C" __attribute__((visibility("default")))

namespace mbarm {
namespace {

class Bandwidths {
public:
    int32_t Get(uint32_t conference) {
        std::lock_guard guard(m_lock);
        auto found = m_values.find(conference);
        return found == m_values.end() ? kArmFullBandwidth : found->second;
    }
    void Set(uint32_t conference, int32_t value) {
        std::lock_guard guard(m_lock);
        m_values[conference] = value;
    }

private:
    std::mutex m_lock;
    std::map<uint32_t, int32_t> m_values;
};

// Shared with every instance: an audio client a host leaves loaded releases its instance
// from its own exit-time destructor, after this library's statics are gone.
const std::shared_ptr<Bandwidths>& ConferenceBandwidths() {
    static const std::shared_ptr<Bandwidths> bandwidths = std::make_shared<Bandwidths>();
    return bandwidths;
}

class ProviderInstance final : public IArmProviderInstance {
public:
    explicit ProviderInstance(uint32_t conference) : m_conference(conference) {}
    void Release() override { delete this; }
    int32_t Control(int32_t code, int32_t value) override {
        if (code == kArmReadBandwidth)
            return m_bandwidths->Get(m_conference);
        if (code != kArmSetBandwidth)
            return -1;
        const int32_t kept = value < 1 ? 1 : value;
        m_bandwidths->Set(m_conference, kept);
        return kept;
    }

private:
    ~ProviderInstance() = default;
    uint32_t m_conference;
    std::shared_ptr<Bandwidths> m_bandwidths = ConferenceBandwidths();
};

class Provider final : public IArmProvider {
public:
    int CreateInstance(uint32_t conferenceId, IArmProviderSink* sink, IArmProviderInstance** out) override {
        if (out)
            *out = nullptr;
        if (!sink || !out)
            return kArmBadArgument;
        *out = new ProviderInstance(conferenceId);
        return 0;
    }
};

}  // namespace
}  // namespace mbarm

MBARM_EXPORT int gcc_create_provider(IArmProvider** out) {
    if (!out)
        return kArmBadArgument;
    static mbarm::Provider provider;
    *out = &provider;
    return 0;
}

MBARM_EXPORT int32_t MBArmDataBandwidth(uint32_t conferenceId) { return mbarm::ConferenceBandwidths()->Get(conferenceId); }

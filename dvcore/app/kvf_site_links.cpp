// Linked rich-media objects of a page: an object names the object it is linked to by its
// number; the objects linked to one are its dependents. Their components call one another
// through interfaces of their own, which the site looks up for them.
#include <cstring>

#include "kvf_site.h"

namespace {

constexpr int kKvfLinksSharedSink = 7;
constexpr int kKvfLinksTarget = 8;
constexpr int kKvfLinksDependent = 9;
constexpr int kKvfLinksAll = 0;
constexpr int kKvfLinksOnly = 1;
constexpr int kKvfLinksAllBut = 2;

template <typename Interface>
LONG KvfLinksInterface(CPDKVFSite& site, int kind, Interface** out) {
    IKVFComponent* component = site.GetComponent();
    if (!component) {
        return kKVFNoComponent;
    }
    void* found = nullptr;
    const LONG code = component->GetInterface(kind, &found);
    if (code < 0) {
        return code;
    }
    if (!found) {
        return kKVFNoInterface;
    }
    *out = static_cast<Interface*>(found);
    return kKVFOk;
}

}  // namespace

bool CPDKVFSite::OtherSites(std::vector<CPDKVFSite*>& sites) {
    sites.clear();
    void* made = nullptr;
    if (!CreateEnumerator(&made) || !made) {
        return false;
    }
    auto* enumerator = static_cast<IKVFSiteEnumerator*>(made);
    for (IKVFSite* next = enumerator->Next(); next; next = enumerator->Next()) {
        auto* site = dynamic_cast<CPDKVFSite*>(next);
        if (site && site != this) {
            sites.push_back(site);
        }
    }
    enumerator->Release();
    return true;
}

bool CPDKVFSite::Dependents(std::vector<CPDKVFSite*>& dependents) {
    std::vector<CPDKVFSite*> sites;
    dependents.clear();
    if (!OtherSites(sites)) {
        return false;
    }
    for (CPDKVFSite* site : sites) {
        if (site->Info().m_linkedObject == m_info.m_objectNumber) {
            dependents.push_back(site);
        }
    }
    return true;
}

LONG CPDKVFSite::BroadcastSharedValue(int id) {
    std::vector<CPDKVFSite*> sites;
    if (!OtherSites(sites)) {
        return kKVFNotAvailable;
    }
    for (CPDKVFSite* site : sites) {
        KVFValue value{};
        IKVFSharedValueSink* sink = nullptr;
        if (!site->GetComponent() || site->Info().m_sharedValues.Get(id, &value) != kKVFOk) {
            continue;
        }
        if (KvfLinksInterface(*site, kKvfLinksSharedSink, &sink) == kKVFOk) {
            sink->OnSharedValue(id, &value);
        }
        PDFreeKVFValue(&value);
    }
    return kKVFOk;
}

LONG CPDKVFSite::CallLinkedComponent(int a, int b) {
    std::vector<CPDKVFSite*> sites;
    if (m_info.m_linkedObject == -1 || !OtherSites(sites)) {
        return kKVFNoLink;
    }
    for (CPDKVFSite* site : sites) {
        if (site->Info().m_objectNumber != m_info.m_linkedObject) {
            continue;
        }
        IKVFLinkTarget* target = nullptr;
        const LONG code = KvfLinksInterface(*site, kKvfLinksTarget, &target);
        return code < 0 ? code : target->OnLinkedCall(a, b, m_info.m_objectNumber, m_info.m_typeName);
    }
    return kKVFNoLink;
}

LONG CPDKVFSite::CallDependents(int a, int b, int filter, int number) {
    std::vector<CPDKVFSite*> dependents;
    if (!Dependents(dependents)) {
        return kKVFNotAvailable;
    }
    LONG result = kKVFOk;
    for (CPDKVFSite* site : dependents) {
        const bool chosen = filter == kKvfLinksAll || (filter == kKvfLinksOnly && site->Info().m_objectNumber == number) ||
                            (filter == kKvfLinksAllBut && site->Info().m_objectNumber != number);
        if (!chosen) {
            continue;
        }
        IKVFDependent* dependent = nullptr;
        LONG code = KvfLinksInterface(*site, kKvfLinksDependent, &dependent);
        if (code >= 0) {
            code = dependent->OnOwnerCall(a, b);
        }
        // One failing dependent does not keep the others from being called.
        if (code < 0) {
            result = code;
        }
    }
    return result;
}

LONG CPDKVFSite::CallDependent(int number, int b, int c, int d) {
    std::vector<CPDKVFSite*> dependents;
    if (!Dependents(dependents)) {
        return kKVFNotAvailable;
    }
    for (CPDKVFSite* site : dependents) {
        if (site->Info().m_objectNumber == number) {
            IKVFDependent* dependent = nullptr;
            const LONG code = KvfLinksInterface(*site, kKvfLinksDependent, &dependent);
            return code < 0 ? code : dependent->OnOwnerCallOne(b, c, d);
        }
    }
    return kKVFNoEntry;
}

int CPDKVFSite::GetDependentCount() {
    std::vector<CPDKVFSite*> dependents;
    if (!Dependents(dependents)) {
        return kKVFNotAvailable;
    }
    return static_cast<int>(dependents.size());
}

LONG CPDKVFSite::GetDependentInfo(UINT index, int* number, char* typeName, int size) {
    std::vector<CPDKVFSite*> dependents;
    if (!Dependents(dependents)) {
        return kKVFNotAvailable;
    }
    if (index >= dependents.size()) {
        return kKVFInvalidArgument;
    }
    const CPDKVFObjectInfo& info = dependents[index]->Info();
    if (number) {
        *number = info.m_objectNumber;
    }
    if (typeName && size > 0) {
        const size_t room = static_cast<size_t>(size) - 1;
        const size_t length = strnlen(info.m_typeName, room);
        std::memcpy(typeName, info.m_typeName, length);
        typeName[length] = '\0';
    }
    return kKVFOk;
}

// Linked rich-media objects of a page: an object names the object it is linked to by its
// number; the objects linked to one are its dependents. Their components call one another
// through interfaces of their own, which the site looks up for them.
#include <cstring>
#include <mutex>
#include <new>

#include "kvf_site.h"

namespace {

// The live sites, newest first.
CPDKVFSite* g_kvfLinksLive = nullptr;
// Guards the list head and the m_previousLive and m_nextLive links of every site in it. ForgetSite
// runs while this lock is held and the mutex is not recursive, so nothing called from there may
// join or leave the list.
std::mutex g_kvfLinksLiveLock;

// Interface kinds asked of a component. Each must be paired with its own interface type at the
// call, because the pointer comes back as void* and the cast from it is unchecked.
constexpr int kKvfLinksSharedSink = 7;
constexpr int kKvfLinksTarget = 8;
constexpr int kKvfLinksDependent = 9;
// Values of the filter argument of CallDependents.
constexpr int kKvfLinksAll = 0;
constexpr int kKvfLinksOnly = 1;
constexpr int kKvfLinksAllBut = 2;

// Asks a site's component for one of its interfaces. A negative code from the component is passed
// on as it is, while a success code with a null pointer becomes kKVFNoInterface. `out` is written
// only when kKVFOk is returned, so callers must look at the code before using it.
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

// Fails unless CreateEnumerator is overridden, since the version in this class returns FALSE.
// Sites of another implementation are dropped by the dynamic_cast, and this site leaves itself
// out, so an object linked to its own number finds nothing.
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

void CPDKVFSite::JoinLiveSites() {
    std::lock_guard<std::mutex> lock(g_kvfLinksLiveLock);
    m_nextLive = g_kvfLinksLive;
    if (g_kvfLinksLive) {
        g_kvfLinksLive->m_previousLive = this;
    }
    g_kvfLinksLive = this;
}

// Unlinks this site first, so the walk that follows meets only the remaining sites and has each of
// them drop its cached pointers to this one.
void CPDKVFSite::LeaveLiveSites() {
    std::lock_guard<std::mutex> lock(g_kvfLinksLiveLock);
    if (m_previousLive) {
        m_previousLive->m_nextLive = m_nextLive;
    } else {
        g_kvfLinksLive = m_nextLive;
    }
    if (m_nextLive) {
        m_nextLive->m_previousLive = m_previousLive;
    }
    m_previousLive = m_nextLive = nullptr;
    for (CPDKVFSite* site = g_kvfLinksLive; site; site = site->m_nextLive) {
        site->ForgetSite(this);
    }
}

// Closes the gap in place: with dependents A, B, C and B gone, A stays at 0, C moves to 1 and the
// count becomes 2. m_dependentsCollected stays set, so the shortened array goes on being used
// without a new enumeration.
void CPDKVFSite::ForgetSite(const CPDKVFSite* gone) {
    if (m_linkedSite == gone) {
        m_linkedSite = nullptr;
    }
    int kept = 0;
    for (int i = 0; i < m_dependentCount; ++i) {
        if (m_dependents[i] != gone) {
            m_dependents[kept++] = m_dependents[i];
        }
    }
    m_dependentCount = kept;
}

// A linked number of -1 means no link. Only a hit is cached; after a miss the next call enumerates
// again, so a linked object that appears on the page later is still found.
CPDKVFSite* CPDKVFSite::LinkedSite() {
    if (m_linkedSite || m_info.m_linkedObject == -1) {
        return m_linkedSite;
    }
    std::vector<CPDKVFSite*> sites;
    if (!OtherSites(sites)) {
        return nullptr;
    }
    for (CPDKVFSite* site : sites) {
        if (site->Info().m_objectNumber == m_info.m_linkedObject) {
            m_linkedSite = site;
            break;
        }
    }
    return m_linkedSite;
}

// Counts the matches, then fills an array of exactly that size. For object 2 on a page where
// objects 4 and 6 link to 2 and object 5 links to 7, the count is 2 and the array holds the sites
// of 4 and 6.
LONG CPDKVFSite::CollectDependents() {
    if (m_dependentsCollected) {
        return kKVFOk;
    }
    std::vector<CPDKVFSite*> sites;
    if (!OtherSites(sites)) {
        return kKVFNotAvailable;
    }
    size_t count = 0;
    for (CPDKVFSite* site : sites) {
        count += site->Info().m_linkedObject == m_info.m_objectNumber ? 1 : 0;
    }
    CPDKVFSite** dependents = nullptr;
    if (count) {
        dependents = new (std::nothrow) CPDKVFSite*[count];
        // Returning before the flag is set leaves the cache untouched, so a later call tries
        // again.
        if (!dependents) {
            return kKVFOutOfMemory;
        }
    }
    int kept = 0;
    for (CPDKVFSite* site : sites) {
        if (site->Info().m_linkedObject == m_info.m_objectNumber) {
            dependents[kept++] = site;
        }
    }
    m_dependents = dependents;
    m_dependentCount = kept;
    // Set even when no dependents were found; the array is then null with a count of 0, and the
    // page is not enumerated again.
    m_dependentsCollected = 1;
    return kKVFOk;
}

// The value handed to each component is read from the receiving site's own m_sharedValues, not
// from this site. Sites without a component, without a value for `id` or without the sink
// interface are passed over, and the result is still kKVFOk.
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
        // The value was fetched for this site alone and is released whether or not a sink took it.
        PDFreeKVFValue(&value);
    }
    return kKVFOk;
}

LONG CPDKVFSite::CallLinkedComponent(int a, int b) {
    CPDKVFSite* site = LinkedSite();
    if (!site) {
        return kKVFNoLink;
    }
    IKVFLinkTarget* target = nullptr;
    const LONG code = KvfLinksInterface(*site, kKvfLinksTarget, &target);
    // The caller's object number and type name go along, so the target can tell which object is
    // calling.
    return code < 0 ? code : target->OnLinkedCall(a, b, m_info.m_objectNumber, m_info.m_typeName);
}

// With number 5, filter 0 calls every dependent, 1 only object 5 and 2 all except object 5.
// Another filter value chooses none and returns kKVFOk. When several calls fail, the code of the
// last failure is returned.
LONG CPDKVFSite::CallDependents(int a, int b, int filter, int number) {
    if (const LONG collected = CollectDependents(); collected != kKVFOk) {
        return collected;
    }
    LONG result = kKVFOk;
    for (int i = 0; i < m_dependentCount; ++i) {
        CPDKVFSite* site = m_dependents[i];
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

// Calls the first dependent with this object number and returns its result; kKVFNoEntry means that
// no dependent has the number.
LONG CPDKVFSite::CallDependent(int number, int b, int c, int d) {
    if (const LONG collected = CollectDependents(); collected != kKVFOk) {
        return collected;
    }
    for (int i = 0; i < m_dependentCount; ++i) {
        CPDKVFSite* site = m_dependents[i];
        if (site->Info().m_objectNumber == number) {
            IKVFDependent* dependent = nullptr;
            const LONG code = KvfLinksInterface(*site, kKvfLinksDependent, &dependent);
            return code < 0 ? code : dependent->OnOwnerCallOne(b, c, d);
        }
    }
    return kKVFNoEntry;
}

// A failed collection returns its code in place of the count, so the result must be checked before
// it is used as a number.
int CPDKVFSite::GetDependentCount() {
    const LONG collected = CollectDependents();
    return collected == kKVFOk ? m_dependentCount : static_cast<int>(collected);
}

// `index` is a position in the collected array, and later positions move down when a dependent
// goes away. Either output may be null and is then skipped.
LONG CPDKVFSite::GetDependentInfo(UINT index, int* number, char* typeName, int size) {
    if (const LONG collected = CollectDependents(); collected != kKVFOk) {
        return collected;
    }
    if (index >= static_cast<UINT>(m_dependentCount)) {
        return kKVFInvalidArgument;
    }
    const CPDKVFObjectInfo& info = m_dependents[index]->Info();
    if (number) {
        *number = info.m_objectNumber;
    }
    if (typeName && size > 0) {
        // One byte is kept for the terminator: a size of 8 copies at most 7 characters, and a size
        // of 1 gives an empty string.
        const size_t room = static_cast<size_t>(size) - 1;
        const size_t length = strnlen(info.m_typeName, room);
        std::memcpy(typeName, info.m_typeName, length);
        typeName[length] = '\0';
    }
    return kKVFOk;
}

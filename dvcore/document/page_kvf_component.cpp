// A page gains a rich-media component object made from a file.
#include <cstring>
#include <memory>
#include <new>

#include "../objects/embedded_file.h"
#include "font_site.h"
#include "kvf_component_maker.h"
#include "page.h"
#include "page_object.h"
#include "string_helpers.h"

namespace {

IPDKvfComponentMaker* g_kvfComponentMaker = nullptr;

// The table kind of rich-media objects; never shared, since each has a sharing node of its own.
constexpr int kPageKvfComponentKind = 32;
// A web page plays from its address: there is no file to carry.
constexpr const char* kPageKvfWebType = "OrvaneWeb";

}  // namespace

void PDSetKvfComponentMaker(IPDKvfComponentMaker* maker) { g_kvfComponentMaker = maker; }

IPDKvfComponentMaker* PDGetKvfComponentMaker() { return g_kvfComponentMaker; }

int CPDPage::AddKvfComponent(const char* typeName, const char* path, const char* data, int value) {
    IPDKvfComponentMaker* maker = g_kvfComponentMaker;
    if (!maker || !typeName || !m_document) {
        return 0;
    }
    std::unique_ptr<CPDObject> component(maker->MakeComponent(*this, typeName, path, data, value));
    if (!component) {
        return 0;
    }
    if (!maker->IsOnlineMode() && std::strcmp(typeName, kPageKvfWebType) != 0 && PDFileExists(path)) {
        std::unique_ptr<CPDEmbeddedFile> file(new (std::nothrow) CPDEmbeddedFile(path));
        if (!file) {
            return 0;
        }
        const int fileKey = AddObject(file.get(), kPDKindLoadedResource, true);
        if (fileKey == 0) {
            return 0;
        }
        // The page owns it now (or deleted it for an equal one it holds).
        file.release();
        maker->SetFileObjectKey(*component, static_cast<DWORD>(fileKey));
    }
    const int key = AddObject(component.get(), kPageKvfComponentKind, false);
    if (key != 0) {
        component.release();
    }
    return key;
}

// The maker of the component objects.
#include "node_kvf.h"

#include <new>

#include "doc_base.h"
#include "object_factory.h"

namespace {

// A component lives on the page the document shows.
CPDObject* MakeComponent(CPDDocBase* doc, WORD type, BYTE, BYTE) {
    if (!doc || doc->GetCurrentPageNumber() < 0) {
        return nullptr;
    }
    return new (std::nothrow) CPDNodeKVF(type);
}

}  // namespace

void PDRegisterShareClasses() {
    PDRegisterObjectMaker(kPDTypeComponent, MakeComponent);
    PDRegisterObjectMaker(kPDTypeComponentAlt, MakeComponent);
}

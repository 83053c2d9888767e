// The tests read records through the factory, which makes every page-object class once the
// folders have named them, as the viewer does at start-up.
#include "document.h"
#include "node_kvf.h"

namespace {
const bool kRegistered = (PDRegisterDocumentClasses(), PDRegisterShareClasses(), true);
}  // namespace

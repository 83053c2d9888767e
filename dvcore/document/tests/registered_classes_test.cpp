// The tests read records through the factory, which makes every page-object class once the
// folders have named them, as a document does when it is made: a case run alone may read
// records before any document exists.
#include "document.h"

namespace {
const bool kRegistered = (PDRegisterDocumentClasses(), true);
}  // namespace

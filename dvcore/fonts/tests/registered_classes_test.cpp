// The tests read records through the factory, which makes the font objects once this
// folder has named them, as the viewer does at start-up.
#include "font_objects.h"

namespace {
const bool kRegistered = (PDRegisterFontClasses(), true);
}  // namespace

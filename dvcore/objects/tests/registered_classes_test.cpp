// The tests read records through the factory, which makes the classes of this folder and of
// the fonts once they have been named, as the viewer does at start-up.
#include "font_objects.h"
#include "object_classes.h"

namespace {
const bool kRegistered = (PDRegisterFontClasses(), PDRegisterObjectClasses(), true);
}  // namespace

// The tests read records through the factory and draw builds through the effect player, as
// the viewer does once the classes and the player have been named at start-up.
#include "../../anim/anim_objects.h"
#include "font_objects.h"
#include "object_classes.h"

namespace {
const bool kRegistered = (PDRegisterFontClasses(), PDRegisterObjectClasses(), PDRegisterAnimClasses(), true);
}  // namespace

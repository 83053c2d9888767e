// Stand-ins for the shape renderers not built yet.
#include "pending_renderers.h"


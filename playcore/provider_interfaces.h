// The outside modules that supply the recorded data, as the engine calls them.
#pragma once

#include "rvpmods/provider_modules.h"
#include "user_block.h"

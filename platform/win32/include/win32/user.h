// Window layer calls (USER): windows, messages, painting, input, resources, dialogs.
#pragma once

#include "types.h"
#include "user_window.h"
#include "user_message.h"
#include "user_paint.h"
#include "user_input.h"
#include "user_resource.h"
#include "user_dialog.h"
#include "user_menu.h"
#include "user_clipboard.h"
#include "user_atom.h"

// The text object, text body and text frame.
#pragma once

#include "object_types.h"
#include "stored_object.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

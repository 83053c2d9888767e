// The part of an object an animation effect acts on.
#pragma once

// Index -1 and -3 name the whole object, -2 its centre; others a text item.
struct PDAnimTarget {
    int index = -1;
    int item = -1;
};

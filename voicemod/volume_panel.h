// What the control shows in its volume panel: the microphone box and the two level meters.
#pragma once

#include <windows.h>

struct CVolumePanelState {
    // Checked: the local microphone is muted.
    BOOL micBoxChecked = FALSE;
    LONG micMeter = 0;
    LONG speakerMeter = 0;
};

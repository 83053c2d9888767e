// Installing or updating a registered rich-media component: from the plug-in container's
// sections or after a fresh component list, one process at a time per component.
#pragma once

#include <windows.h>

// Under the mutex named by the registration site and the type. False when the type has no
// "Location", the mutex cannot be made, or the install folder could not be recorded.
bool KVFRegisterComponentLocked(const char* typeName, const char* viewerFolder, HMODULE containerModule,
                                int containerInstance, bool forced, bool downloadAllowed, bool installDirOnlyOnSuccess);

// Dispatches the thread's messages until one handle is signalled (true) or a quit message is
// taken from the queue (false).
bool PDWaitWithMessages(const HANDLE* handles, DWORD count);

// The registration site's name, part of every component key and mutex name.
const char* KVFGetSiteName();

// The component registry of rich-media components: the default tree written once per
// registration site, finding a component by file extension, and installing or updating a
// registered component (from the plug-in container's sections, or after a fresh, signed
// component list with the download tool), one process at a time per component.
#pragma once

#include <windows.h>

// Takes the last part of the viewer folder as the site name (unless keepName) and, under the
// site's mutex, writes the site's default tree unless a process has listed the site already
// in the process-shared site list. False when the name is not usable or the mutex fails.
bool KVFSetRegistrationSite(const char* viewerFolder, bool keepName);
// Replaces the site's tree by the five default components and a copy of "UserComps".
bool KVFWriteDefaultRegistry();
// One component below the site key: its file types (or none), "Location" "inhouse", display
// name, index, support and "Install" with the module and icon names.
bool KVFWriteComponent(HKEY siteKey, const char* typeName, const char* fileTypes, const char* displayName,
                       DWORD index, const char* mainModule, const char* iconImage, DWORD supported);
// The component type playing files of that extension (one leading dot skipped), with its
// support and the group's size factor; type receives up to 256 bytes.
bool KVFFindComponentByExtension(const char* extension, char* type, int* supported, int* ratio);
bool KVFSetPDRead(DWORD value);
// Deletes the registrations below "Components", keeping "Authoring" unless removeAll.
bool KVFRemoveRegistrations(bool removeAll);
// Whether a type name can name a key, a mutex and a folder: not empty, at most 255
// characters, no "\", "/" or "..".
bool KVFIsTypeNameUsable(const char* typeName);
// The longest wait for the next piece of a component list before it counts as failed
// (60 s; 0 restores that).
void KVFSetListSilenceLimit(DWORD milliseconds);

// Under the mutex named by the registration site and the type. False when the type has no
// "Location", the mutex cannot be made, or the install folder could not be recorded.
bool KVFRegisterComponentLocked(const char* typeName, const char* viewerFolder, HMODULE containerModule,
                                int containerInstance, bool forced, bool downloadAllowed, bool installDirOnlyOnSuccess);

// Dispatches the thread's messages until one handle is signalled (true) or a quit message is
// taken from the queue (false).
bool PDWaitWithMessages(const HANDLE* handles, DWORD count);

// The registration site's name, part of every component key and mutex name.
const char* KVFGetSiteName();

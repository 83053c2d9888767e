#pragma once
// What the whole module shares: its own handle and the resource module that texts,
// pictures and dialogs come from.
#include <windows.h>

// Set once the module is loaded; the resource module may be the module itself.
void PHSetModuleInstances(HINSTANCE module, HINSTANCE resources);
HINSTANCE PHGetModuleInstance();
// The resource module "mbres" from the folder above this module's, or this module itself
// when it could not be loaded.
HINSTANCE PHGetResourceInstance();
// A string of the resource module ("" when missing); at most size - 1 characters.
int PHLoadString(UINT id, char* buffer, int size);

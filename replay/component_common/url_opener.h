// Opening addresses found in recorded text with the desktop's URL opener.
#pragma once

#include <string>

// Whether an address may be opened: web, FTP and mail addresses only, never an
// option-like or control-character text.
bool RVPIsOpenableAddress(const std::string& address);

// Runs the opener with the address as its one argument, without a shell; "www." addresses
// get "http://". False when the address is refused or the opener cannot be started.
bool RVPOpenAddress(const std::string& address);

// The program that opens addresses ("xdg-open" by default); tests put a recorder in.
void RVPSetUrlOpener(const std::string& program);

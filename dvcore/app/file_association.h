// Which program the system opens a file type with, and the command line for it, from the
// registry's file associations; and the help page found beside that program.
#pragma once

#include <windows.h>

#include <string>

// Flag of PDReadRegistryString: REG_EXPAND_SZ values come back expanded, other non-text
// types are refused.
inline constexpr DWORD kPDRegistryExpand = 2;

// 0 on success, else the registry's error or 1. *size is the buffer's size on entry and
// the bytes handed back on return; the text is always terminated within the buffer.
LONG PDReadRegistryString(HKEY root, const char* subkey, const char* valueName, DWORD flags, DWORD* type,
                          char* buffer, DWORD* size);

std::string PDGetUserChoiceProgId(const char* extension);
std::string PDGetExtensionClass(const char* extension);
std::string PDGetVerbCommand(const char* className, const char* verb);
std::string PDGetLowerExtension(const char* path);
bool PDIsExecutableFile(const char* path);

// The first token of a command line (the program path); *end, when given, gets the index
// where the token ended.
std::string PDParseCommandProgram(const char* commandLine, size_t* end = nullptr);

// The program for the verb of the class, or empty; the arguments for the file are appended
// to arguments only when there is a program.
std::string PDBuildVerbCommand(const char* className, const char* path, const char* verb, std::string& arguments);
std::string PDFindAssociatedProgram(const char* path, const char* verb, std::string& arguments);

// The help page beside the program that opens the viewer's documents, else the address of
// the setting "Help Address", else the maker's site; opened with the system.
void PDShowHelpPage();
// The page PDShowHelpPage opens.
std::string PDGetHelpPage();

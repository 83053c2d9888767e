// The peer crypto library's two entries, found by name in "peercrypt.dll".
#pragma once

#include <windows.h>

// Encrypts (mode 1) or decrypts (mode 0) the data with the key; the result is a block of
// the library's, released with the second entry. Nonzero with an empty result on failure.
using CryptoDataExFn = int (*)(const BYTE* data, DWORD length, const BYTE* key, DWORD keyLength, int mode,
                               BYTE** out, DWORD* outLength, int variant, int blockLimit);
using CryptoFreeFn = void (*)(BYTE* block);

constexpr int kPeerCryptEncrypt = 1;
constexpr int kPeerCryptDecrypt = 0;

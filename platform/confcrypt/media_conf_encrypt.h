// CMediaConfEncrypt: Base64 coding and the media decryption of the conference crypto library.
#pragma once

#include <windows.h>

#include <string>

class CMediaConfEncrypt {
public:
    CMediaConfEncrypt() = default;
    CMediaConfEncrypt(const CMediaConfEncrypt&) = default;
    CMediaConfEncrypt& operator=(const CMediaConfEncrypt&) = default;
    virtual ~CMediaConfEncrypt() = default;

    // Encodes (standard alphabet, padded) or decodes; 0 on success.
    int Base64(BOOL encode, const char* data, DWORD length, std::string& out) const;
    // No session key is ever set, so there is nothing to decrypt with: always fails.
    int Decrypt(const char* data, DWORD length, std::string& out) const;

    const BYTE* GetSessionKey() const { return m_sessionKey; }
    DWORD GetSessionKeyLen() const { return m_sessionKeyLength; }

private:
    const BYTE* m_sessionKey = nullptr;
    DWORD m_sessionKeyLength = 0;
};

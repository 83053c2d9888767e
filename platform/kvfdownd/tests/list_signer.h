// Makes signed component lists for tests with the openssl program, a signer independent of
// the code that verifies them: a fresh Ed25519 key in a folder, its public key as PEM, and
// the signature line for a list's body.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ListSigner {
public:
    // Makes the key in folder (which must exist).
    explicit ListSigner(const std::string& folder) : m_folder(folder) {
        m_ready = Run("openssl genpkey -algorithm ed25519 -out '" + Key() + "' 2>/dev/null") &&
                  Run("openssl pkey -in '" + Key() + "' -pubout -out '" + m_folder + "/signer.pub' 2>/dev/null");
        m_publicKey = Read(m_folder + "/signer.pub");
    }
    bool Ready() const { return m_ready && !m_publicKey.empty(); }
    const std::string& PublicKey() const { return m_publicKey; }

    // The body followed by its signature line; empty when openssl failed.
    std::string Sign(const std::string& body) const {
        std::ofstream(m_folder + "/body.bin", std::ios::binary) << body;
        std::filesystem::remove(m_folder + "/body.sig");
        if (!Run("openssl pkeyutl -sign -rawin -inkey '" + Key() + "' -in '" + m_folder + "/body.bin' -out '" +
                 m_folder + "/body.sig' 2>/dev/null")) {
            return {};
        }
        const std::string signature = Read(m_folder + "/body.sig");
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : signature) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        return body + "signature=" + hex + "\n";
    }

    // The SHA-256 of the bytes as hex, by the sha256sum program.
    std::string Sha256Hex(const std::string& bytes) const {
        std::ofstream(m_folder + "/digest.bin", std::ios::binary) << bytes;
        if (!Run("sha256sum '" + m_folder + "/digest.bin' > '" + m_folder + "/digest.txt'")) {
            return {};
        }
        return Read(m_folder + "/digest.txt").substr(0, 64);
    }

private:
    std::string Key() const { return m_folder + "/signer.pem"; }
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string m_folder;
    bool m_ready = false;
    std::string m_publicKey;
};

// The component list "kvfcomp.ini" that a rich-media component's download location serves:
// which files make up the component, with their sizes and SHA-256 digests, signed with
// Ed25519 so that the viewer and the download tool take only lists the publisher made.
//
// The list is text, one entry a line ("\n" or "\r\n"), in this order:
//   kvfcomp=1                          the format (first line)
//   type=<component type>              once; the type the list is for
//   file=<name>,<size>,<sha256>        one or more: a plain file name (no folder, no "..",
//                                      not ending in ".part", at most 255 characters), the
//                                      size in bytes (decimal, at most 1 GiB) and the digest
//                                      as 64 hex digits
//   signature=<128 hex digits>         last line: the Ed25519 signature of every byte of the
//                                      list before this line
// Lines starting with "#" and empty lines before the signature are ignored (and signed).
// Anything else, a repeated name, or more than 256 files makes the list invalid. The public
// key ("kvfcomp.pub" beside the viewer) is a PEM public key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvfcomp {

inline constexpr size_t kMaxListBytes = 64 * 1024;
inline constexpr size_t kMaxFiles = 256;
inline constexpr size_t kMaxNameLength = 255;
inline constexpr uint64_t kMaxFileBytes = 1ull << 30;

struct ComponentFile {
    std::string name;
    uint64_t size = 0;
    std::array<uint8_t, 32> sha256{};
};

struct ComponentList {
    std::string type;
    std::vector<ComponentFile> files;
    // The bytes the signature covers and the signature.
    size_t signedLength = 0;
    std::array<uint8_t, 64> signature{};
};

// The list's structure, without the signature check. False (with a reason) when invalid.
bool ParseComponentList(std::string_view bytes, ComponentList* out, std::string* why);

// Whether the signature over the first signedLength bytes verifies with the PEM key.
bool VerifyComponentList(std::string_view bytes, const ComponentList& list, std::string_view publicKeyPem);

// Parses, verifies and checks that the list is for the type: what the viewer and the tool
// accept.
bool ReadComponentList(std::string_view bytes, std::string_view publicKeyPem, std::string_view type,
                       ComponentList* out, std::string* why);

// A name a file may have inside the component folder.
bool IsPlainFileName(std::string_view name);

// The SHA-256 of the bytes.
std::array<uint8_t, 32> Sha256Of(std::string_view bytes);

}  // namespace kvfcomp

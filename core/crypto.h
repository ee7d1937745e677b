// Hashes and signatures of downloaded updates: SHA-256, Ed25519 (content bundles) and minisign
// (shell packages), all through libsodium. Every check answers false (or an error) on malformed input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovira {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

// Standard base64 (with padding) after white space around it is trimmed; nullopt when it does not decode.
std::optional<std::string> base64_decode(std::string_view text);

// Ed25519 over the whole message. The key is the base64 of the 32-byte public key, the signature the
// base64 of 64 bytes (R, then S); white space around either is ignored. A key that is not a valid
// curve point, or a signature whose S is not below the group order, fails.
bool verify_signature(std::string_view key_b64, std::string_view message, std::string_view sig_b64);

// A minisign public key: the key id and the Ed25519 key.
struct MinisignKey {
  std::string key_id;  // 8 bytes
  std::string key;     // 32 bytes
};

// Reads a minisign public key given as the key file's text, as its key line alone, or as the base64
// of the key file's text. nullopt when it is empty or cannot be decoded.
std::optional<MinisignKey> parse_minisign_key(std::string_view text);

// Checks a minisign signature (the .minisig file's text, or the base64 of it) over the bytes:
// prehashed ("ED", BLAKE2b-512) and legacy ("Ed") signatures, the key id, and the global signature
// over the trusted comment. Answers the trusted comment, or nullopt with the reason in *error.
std::optional<std::string> verify_minisign(const MinisignKey& key, std::string_view bytes,
                                           std::string_view signature_text, std::string* error);

}  // namespace dovira

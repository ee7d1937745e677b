/*
 * Implements the update checks on top of libsodium: SHA-256 as lower-case hex, padded standard
 * base64 in both directions, a plain Ed25519 detached check, and the reading of minisign keys and
 * signatures. For minisign, parse_minisign_key first turns the key text into a MinisignKey.
 * verify_minisign then accepts the .minisig text or its base64, checks the key id, and verifies
 * the file signature over the BLAKE2b-512 hash for "ED" or over the bytes themselves for "Ed".
 * Last it verifies the global signature over the signature plus the trusted comment. Shared
 * helpers trim white space and split lines with CR removed.
 */
#include "core/crypto.h"

#include <sodium.h>

#include <vector>

namespace dovira {
namespace {

// Only space, tab, LF and CR are trimmed at either end; any other white space stays and then fails
// base64 decoding.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Splits on LF and drops one trailing CR per line; a final LF adds no empty last line because the
// loop stops once the rest is empty, but blank lines in the middle are kept. Example: "a\r\nb\n"
// gives ["a", "b"].
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The untrusted prefix is matched without a trailing space, while the trusted prefix includes one,
// so the returned trusted comment starts right after that space.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, bytes_of(bytes), bytes.size());
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(sizeof hash * 2);
  for (unsigned char b : hash) {
    // High nibble first, so byte 0xa7 becomes "a7".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // The length libsodium reports counts the terminating zero, so 3 input bytes give a 5-byte
  // buffer holding 4 characters plus the zero.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // Decoded data is never longer than its base64 text, so text.size() bytes always suffice.
  std::string out(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  // No ignore characters are given, so inner white space stops decoding; the end check then
  // refuses any text the decoder left unread, so partial input never passes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

bool verify_signature(std::string_view key_b64, std::string_view message, std::string_view sig_b64) {
  auto key = base64_decode(key_b64);
  // Sizes are checked before libsodium reads the buffers, which it reads at fixed lengths.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return false;
  auto sig = base64_decode(sig_b64);
  if (!sig || sig->size() != crypto_sign_BYTES) return false;
  // libsodium refuses small-order and non-canonical keys and an S not below the group order.
  return crypto_sign_verify_detached(bytes_of(*sig), bytes_of(message), message.size(), bytes_of(*key)) == 0;
}

std::optional<MinisignKey> parse_minisign_key(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::string decoded_file;
  // Only single-line text without the untrusted prefix is tried as base64 of a whole key file; if
  // the decoded text does not start with that prefix, the original text is kept and read as the
  // key line.
  if (text.substr(0, kUntrusted.size()) != kUntrusted && text.find('\n') == std::string_view::npos) {
    // Either the key line itself or the base64 of the whole key file.
    if (auto file = base64_decode(text); file && file->substr(0, kUntrusted.size()) == kUntrusted) {
      // The decoded file is kept in this local so that text and the line views taken from it stay
      // valid.
      decoded_file = std::move(*file);
      text = decoded_file;
    }
  }
  auto lines = lines_of(trim(text));
  std::string_view key_line;
  // A lone line is the key line; two lines must be a comment followed by the key; any other count
  // is refused.
  if (lines.size() == 1) key_line = lines[0];
  else if (lines.size() == 2 && lines[0].substr(0, kUntrusted.size()) == kUntrusted) key_line = lines[1];
  else return std::nullopt;
  auto raw = base64_decode(key_line);
  // The key line decodes to 42 bytes: the two-byte "Ed" tag, the 8-byte key id and the 32-byte
  // key.
  if (!raw || raw->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || raw->substr(0, 2) != "Ed") return std::nullopt;
  return MinisignKey{raw->substr(2, 8), raw->substr(10)};
}

std::optional<std::string> verify_minisign(const MinisignKey& key, std::string_view bytes,
                                           std::string_view signature_text, std::string* error) {
  auto fail = [error](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The key's sizes are checked here too, because a MinisignKey can be built without
  // parse_minisign_key.
  if (key.key.size() != crypto_sign_PUBLICKEYBYTES || key.key_id.size() != 8) return fail("kunci tidak sah");
  std::string decoded;
  std::string_view text = trim(signature_text);
  if (text.substr(0, kUntrusted.size()) != kUntrusted) {
    auto file = base64_decode(text);
    if (!file) return fail("tanda tangan tidak terbaca");
    decoded = std::move(*file);
    // Trimmed again so that a trailing newline in the decoded .minisig text does not add a fifth
    // line.
    text = trim(decoded);
  }
  auto lines = lines_of(text);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return fail("tanda tangan tidak terbaca");
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // The signature line must hold 74 bytes (tag, key id, 64-byte signature); the global signature
  // is a bare 64 bytes.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return fail("tanda tangan tidak terbaca");
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  // The key id is compared before any verification, so a signature made with another key is
  // reported as such rather than as a mismatch.
  if (std::string_view(*sig).substr(2, 8) != key.key_id) return fail("tanda tangan dibuat dengan kunci lain");
  std::string_view signature = std::string_view(*sig).substr(10);
  bool ok = false;
  if (alg == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    // For "ED" the signed message is the unkeyed 64-byte BLAKE2b hash of the bytes, not the bytes
    // themselves.
    crypto_generichash(hash, sizeof hash, bytes_of(bytes), bytes.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(bytes_of(signature), hash, sizeof hash, bytes_of(key.key)) == 0;
  } else if (alg == "Ed") {
    ok = crypto_sign_verify_detached(bytes_of(signature), bytes_of(bytes), bytes.size(), bytes_of(key.key)) == 0;
  } else {
    return fail("jenis tanda tangan tidak dikenal");
  }
  if (!ok) return fail("tanda tangan tidak cocok");
  std::string_view comment = lines[2].substr(kTrusted.size());
  std::string signed_part(signature);
  signed_part.append(comment);
  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this file signature; it is checked only after the file signature has passed.
  if (crypto_sign_verify_detached(bytes_of(*global), bytes_of(signed_part), signed_part.size(), bytes_of(key.key)) != 0)
    return fail("komentar tepercaya tidak cocok");
  return std::string(comment);
}

}  // namespace dovira

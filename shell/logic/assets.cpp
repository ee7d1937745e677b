/*
 * Serves page assets from a fixed table. resolve maps a request path to a key with fallbacks, and
 * find scans the table for it. load returns the entry's bytes, inflating brotli-compressed
 * entries. asset_mime_type picks a content type from the key's suffix.
 */
#include "shell/logic/assets.h"

#include <brotli/decode.h>

#include <cstring>

namespace dovira {

// Linear scan comparing whole keys; returns nullptr when no key matches.
const AssetEntry* AssetTable::find(std::string_view key) const {
  for (const auto& e : entries_)
    if (key == e.key) return &e;
  return nullptr;
}

const AssetEntry* AssetTable::resolve(std::string_view path) const {
  std::string name(path);
  if (!name.empty() && name.back() == '/') name.pop_back();
  // For example, "//" loses one slash to become "/", then becomes "/index.html" like the empty
  // path.
  if (name.empty() || name == "/") name = "/index.html";
  if (name[0] != '/') name.insert(name.begin(), '/');
  // Trace: "docs/" becomes "/docs" and is tried as "/docs", then "/docs.html", then
  // "/docs/index.html".
  for (const std::string& candidate : {name, name + ".html", name + "/index.html"})
    if (const AssetEntry* e = find(candidate)) return e;
  // Any unknown path falls back to the index page; nullptr comes back only when the table lacks
  // it.
  return find("/index.html");
}

std::optional<std::string> AssetTable::load(std::string_view request_path) const {
  const AssetEntry* e = resolve(request_path);
  if (!e) return std::nullopt;
  // Uncompressed entries are copied byte for byte.
  if (!e->compressed) return std::string(reinterpret_cast<const char*>(e->data), e->size);
  return brotli_inflate(e->data, e->size);
}

std::optional<std::string> brotli_inflate(const unsigned char* data, std::size_t size) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  size_t avail_in = size;
  const uint8_t* next_in = data;
  // A 64 KiB output chunk is reused on every pass, and what each call decoded is appended to out.
  uint8_t buf[65536];
  BrotliDecoderResult r;
  do {
    size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string asset_mime_type(std::string_view key) {
  auto ends = [&](std::string_view suf) {
    return key.size() >= suf.size() && key.substr(key.size() - suf.size()) == suf;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  // Suffix matching is case-sensitive, and unknown suffixes are served as text/plain.
  return "text/plain";
}

}  // namespace dovira

// The page assets carried in the executable: a read-only table keyed by path, each stored as one
// brotli stream and inflated per request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dovira {

struct AssetEntry {
  const char* key;  // "/index.html"
  const unsigned char* data;
  std::size_t size;
  bool compressed;  // brotli stream, else stored as is
};

// The table generated at build time (linked from the assets library).
extern const AssetEntry kBuiltinAssets[];
extern const std::size_t kBuiltinAssetCount;

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}
  static AssetTable builtin() { return AssetTable({kBuiltinAssets, kBuiltinAssetCount}); }

  // The entry a request path names: one trailing "/" removed, empty means "index.html"; then the
  // name, name + ".html", name + "/index.html", and last "index.html".
  const AssetEntry* resolve(std::string_view request_path) const;
  const AssetEntry* find(std::string_view key) const;

  // The decompressed bytes of the asset a request path names, or nothing.
  std::optional<std::string> load(std::string_view request_path) const;

 private:
  std::span<const AssetEntry> entries_;
};

// Inflates one brotli stream; nothing when the stream is broken.
std::optional<std::string> brotli_inflate(const unsigned char* data, std::size_t size);

// The MIME type served for an asset key.
std::string asset_mime_type(std::string_view key);

}  // namespace dovira

/*
 * Holds the display-free parts of the file bridge. Headers are decoded by decode_header and bodies
 * by request_bytes, and check_save_to_path vets a write target. path_components is the one
 * normaliser behind same_path, path_key, path_name and path_parent. grant_file and take_pending
 * add paths to a window's grant list and record each non-UTF-8 path in issued_paths under the key
 * of its lossy text. issued_path maps such page text back to the file on disk, and take_grant
 * consumes one grant per use. The WindowMaps helpers expect the caller to hold Ctx::windows_lock.
 */
#include "shell/logic/file_bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "shell/logic/cli_args.h"
#include "shell/logic/text.h"

namespace dovira {
namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> decode_header(const std::map<std::string, std::string>& headers, const std::string& name) {
  auto it = headers.find(name);
  if (it == headers.end()) return std::nullopt;
  // Any byte other than tab or printable ASCII rejects the whole header, so non-ASCII names must
  // arrive percent-encoded.
  for (unsigned char c : it->second)
    if (c != 9 && (c < 32 || c > 126)) return std::nullopt;
  return percent_decode_path(it->second);
}

bool suggested_file_name(const std::map<std::string, std::string>& headers, std::string* name) {
  // A missing or rejected header falls back to kUntitled. "%00" decodes to a NUL, which is refused
  // below.
  std::string decoded = decode_header(headers, "x-filename").value_or(msg::kUntitled);
  if (decoded.find('\0') != std::string::npos) return *name = msg::kBadName, false;
  *name = clean_file_name(decoded);
  return true;
}

namespace {

bool byte_value(const json& v, unsigned char* out) {
  // Only non-negative JSON integers up to 255 pass: -1 is number_integer and 1.0 is number_float,
  // so both are rejected.
  if (!v.is_number_unsigned() || v.get<uint64_t>() > 255) return false;
  *out = static_cast<unsigned char>(v.get<uint64_t>());
  return true;
}

// An optional "+", then decimal digits only, within a machine word.
bool index_key(const std::string& key, size_t* out) {
  // Both "" and a lone "+" leave no digits and are refused.
  size_t i = !key.empty() && key[0] == '+' ? 1 : 0;
  if (i == key.size()) return false;
  size_t value = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    size_t digit = static_cast<size_t>(key[i] - '0');
    // This rejects before value * 10 + digit could exceed SIZE_MAX, so no wraparound reaches
    // index.
    if (value > (SIZE_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

}  // namespace

bool request_bytes(bool raw, const std::string& body, const json& args, std::string* out) {
  if (raw) {
    *out = body;
    return true;
  }
  if (args.is_array()) {
    std::string bytes;
    bytes.reserve(args.size());
    for (const auto& e : args) {
      unsigned char b;
      if (!byte_value(e, &b)) return *out = msg::kBadFileData, false;
      bytes += static_cast<char>(b);
    }
    *out = std::move(bytes);
    return true;
  }
  if (args.is_object()) {
    // In the object form {"0":65,"1":66} becomes "AB". The length is the key count, so each index
    // must be below it, and an index no key names stays '\0'.
    std::string bytes(args.size(), '\0');
    for (auto it = args.begin(); it != args.end(); ++it) {
      size_t index;
      unsigned char b;
      if (!index_key(it.key(), &index) || index >= bytes.size() || !byte_value(*it, &b))
        return *out = msg::kBadFileData, false;
      bytes[index] = static_cast<char>(b);
    }
    *out = std::move(bytes);
    return true;
  }
  *out = msg::kNoFileData;
  return false;
}

std::string clean_file_name(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) out += c;
  return out;
}

std::string name_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // ".bashrc" and "a" give "", "a.tar.gz" gives "gz", and "a." gives "".
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot + 1));
}

bool is_office_ext(std::string_view ext) { return ext == "docx" || ext == "xlsx" || ext == "pptx"; }

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  // The <= bound also visits the text after the last "/". Empty parts from "//" or a trailing "/"
  // are dropped, so "/a//b/./c/" gives ["/","a","b","c"] and "./a" gives [".","a"].
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    // "." counts only at the start of a relative path.
    if (!part.empty() && (part != "." || (out.empty() && i == 0))) out.emplace_back(part);
    i = end + 1;
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) {
  // Identical bytes match without splitting into components.
  return a.native() == b.native() || path_components(a.native()) == path_components(b.native());
}

fs::path path_key(const fs::path& p) {
  std::string out;
  for (const auto& c : path_components(p.native())) {
    // No "/" is added after the root entry, so "/a//b/" becomes "/a/b" rather than "//a/b".
    if (!out.empty() && out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

std::string path_name(const fs::path& p) {
  auto parts = path_components(p.native());
  // "/", "/a/.." and "." have no file name.
  if (parts.empty() || parts.back() == "/" || parts.back() == ".." || parts.back() == ".") return "";
  return parts.back();
}

fs::path path_parent(const fs::path& p) {
  auto parts = path_components(p.native());
  // "/" and "" have no parent. "/a" gives "/", and a bare "a" gives an empty path.
  if (parts.empty() || parts.back() == "/") return {};
  parts.pop_back();
  std::string out;
  for (const auto& c : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

bool check_save_to_path(const std::optional<std::string>& header, fs::path* path, std::string* message) {
  if (!header) return *message = msg::kNoPath, false;
  if (header->find('\0') != std::string::npos) return *message = msg::kBadPath, false;
  // With no "/", rfind gives npos, and npos + 1 wraps to 0, so the whole header is checked.
  std::string_view last = std::string_view(*header).substr(header->rfind('/') + 1);
  if (last.empty() || last == "." || last == "..") return *message = msg::kBadPath, false;
  std::string ext = name_extension(path_name(*header));
  // ASCII-only lowercasing, so "Report.DOCX" counts as docx.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  if (header->empty() || (*header)[0] != '/' || !is_office_ext(ext)) return *message = msg::kBadPath, false;
  struct stat st {};
  fs::path parent = path_parent(*header);
  // stat follows links. A missing parent, or one that is not a folder, gives kFolderGone.
  // "/r.docx" checks "/".
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return *message = msg::kFolderGone, false;
  *path = *header;
  return true;
}

std::vector<std::string> open_filter_extensions(std::string_view kind) {
  if (kind == "doc") return {"docx", "doc", "html", "htm", "txt", "md"};
  if (kind == "sheet") return {"xlsx", "xls", "xlsm", "ods", "csv"};
  if (kind == "deck") return {"pptx"};
  // Any other kind lists every type above plus json.
  return {"docx", "doc", "html", "htm", "txt", "md", "xlsx", "xls", "xlsm", "ods", "csv", "pptx", "json"};
}

std::string open_filter_label(std::string_view label) {
  // Counts code points: continuation bytes (10xxxxxx) do not start a character.
  size_t chars = 0, i = 0;
  for (; i < label.size(); ++i) {
    if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
    // Counting stops at the first byte of the 121st code point, so at most OPEN_FILTER_LABEL_MAX
    // code points are kept and no multi-byte character is split.
    if (chars++ == OPEN_FILTER_LABEL_MAX) break;
  }
  return std::string(label.substr(0, i));
}

FileDialogTexts file_dialog_texts(std::string_view lang, bool save) {
  if (lang == "en") {
    return save ? FileDialogTexts{"Save file", "_Save", "_Cancel", "The chosen location is not a local file"}
                : FileDialogTexts{"Open file", "_Open", "_Cancel", "The chosen location is not a local file"};
  }
  if (lang == "ms") {
    return save ? FileDialogTexts{"Simpan fail", "_Simpan", "_Batal", "Lokasi yang dipilih bukan fail tempatan"}
                : FileDialogTexts{"Buka fail", "_Buka", "_Batal", "Lokasi yang dipilih bukan fail tempatan"};
  }
  return save ? FileDialogTexts{"Simpan berkas", "_Simpan", "_Batal", "Lokasi yang dipilih bukan berkas lokal"}
              : FileDialogTexts{"Buka berkas", "_Buka", "_Batal", "Lokasi yang dipilih bukan berkas lokal"};
}

std::optional<fs::path> first_dialog_folder(const char* documents, const char* home) {
  for (const char* dir : {documents, home}) {
    std::error_code ec;
    // Null, empty or relative values are skipped, and an is_directory error counts as "not a
    // folder".
    if (dir && *dir == '/' && fs::is_directory(dir, ec)) return fs::path(dir);
  }
  return std::nullopt;
}

// Both elements pass through utf8_lossy, so the page always receives valid UTF-8 even for
// non-UTF-8 names.
json file_pair(const fs::path& p) { return json::array({utf8_lossy(p.native()), utf8_lossy(path_name(p))}); }

void add_grant(WindowMaps& maps, const std::string& label, const fs::path& p) { maps.grants[label].push_back(p); }

std::optional<fs::path> take_grant(WindowMaps& maps, const std::string& label, const fs::path& p) {
  // operator[] creates an empty list for an unknown label, which then simply finds nothing.
  auto& list = maps.grants[label];
  auto it = std::find_if(list.begin(), list.end(), [&](const fs::path& g) {
    if (same_path(g, p)) return true;
    std::string text = utf8_lossy(g.native());
    // The second match covers the lossy text the page was given, and applies only when that text
    // differs from the real bytes.
    return text != g.native() && same_path(text, p);
  });
  if (it == list.end()) return std::nullopt;
  fs::path granted = std::move(*it);
  // Erasing consumes the grant: each grant allows one take, and granting the same path twice
  // allows two.
  list.erase(it);
  return granted;
}

json grant_file(WindowMaps& maps, const std::string& label, const fs::path& p) {
  add_grant(maps, label, p);
  std::string text = utf8_lossy(p.native());
  // The key is path_key, so a page's spelling with extra slashes still maps to this path.
  if (text != p.native()) maps.issued_paths[path_key(text)] = p;
  return file_pair(p);
}

fs::path issued_path(const WindowMaps& maps, const fs::path& text) {
  auto it = maps.issued_paths.find(path_key(text));
  return it == maps.issued_paths.end() ? text : it->second;
}

std::vector<fs::path> take_pending(WindowMaps& maps, const std::string& label) {
  std::vector<fs::path> taken;
  if (auto it = maps.pending_files.find(label); it != maps.pending_files.end()) {
    taken = std::move(it->second);
    maps.pending_files.erase(it);
  }
  for (const auto& p : taken) {
    std::string text = utf8_lossy(p.native());
    if (text != p.native()) maps.issued_paths[path_key(text)] = p;
  }
  auto& grants = maps.grants[label];
  // Pending paths are appended after any grants the window already holds.
  grants.insert(grants.end(), taken.begin(), taken.end());
  return taken;
}

void bind_path(WindowMaps& maps, const fs::path& p, const std::string& id) {
  // The binding goes under the on-disk path's normalised key, so a page's lossy text and the real
  // path reach the same entry.
  maps.path_items[path_key(issued_path(maps, p))] = id;
}

}  // namespace dovira

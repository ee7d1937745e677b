// The display-free half of the file bridge: request bodies and headers, names and extensions,
// the rules for writing without a dialog, open-dialog filters, path comparison and read grants.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/logic/ctx.h"

namespace dovira {

// The page's messages of the file bridge.
namespace msg {
inline constexpr const char* kBadFileData = "Data berkas tidak valid";
inline constexpr const char* kNoFileData = "Data berkas tidak terkirim";
inline constexpr const char* kNoPath = "Lokasi berkas tidak ada";
inline constexpr const char* kBadPath = "Lokasi berkas tidak valid";
inline constexpr const char* kFolderGone = "Folder berkas sudah tidak ada. Gunakan Simpan sebagai.";
inline constexpr const char* kWriteFailed = "Tidak bisa menulis berkas: ";
inline constexpr const char* kNotGranted = "Berkas tidak diizinkan";
inline constexpr const char* kReadFailed = "Tidak bisa membaca berkas: ";
inline constexpr const char* kUntitled = "Tanpa judul";
inline constexpr const char* kBadName = "Nama berkas tidak valid";
}  // namespace msg

inline constexpr size_t OPEN_FILTER_LABEL_MAX = 120;

// A percent-encoded request header: nullopt when missing or holding a byte other than tab or
// 32..126; otherwise its decoded text (invalid UTF-8 replaced).
std::optional<std::string> decode_header(const std::map<std::string, std::string>& headers, const std::string& name);

// save_file's suggested name: the decoded "x-filename" without the characters a file name cannot
// hold, "Tanpa judul" when the header is unusable. A decoded name holding a NUL is refused (false,
// the message in *name): a C call would read only the text before it.
bool suggested_file_name(const std::map<std::string, std::string>& headers, std::string* name);

// The file's bytes from a raw body or one of the JSON forms of a byte array; false with the
// message in *out otherwise.
bool request_bytes(bool raw, const std::string& body, const nlohmann::json& args, std::string* out);

// The suggested name without \ / : * ? " < > |.
std::string clean_file_name(std::string_view name);
// Text after the last "." of a file name; "" when none (no dot, or only a leading one).
std::string name_extension(std::string_view name);
bool is_office_ext(std::string_view ext);

// Path components as the bridge compares paths: doubled or trailing separators and "." make no
// difference; ".." is kept as it is.
std::vector<std::string> path_components(std::string_view path);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
std::filesystem::path path_key(const std::filesystem::path& p);  // the normalised form
std::string path_name(const std::filesystem::path& p);           // final component, "" when none
std::filesystem::path path_parent(const std::filesystem::path& p);

// save_to's target: the decoded "x-path" header checked; a message when refused. A path holding a
// NUL, or whose last component is empty, "." or "..", is refused: the file written must be the one
// whose name was checked.
bool check_save_to_path(const std::optional<std::string>& header, std::filesystem::path* path, std::string* message);

// Open dialog filter by kind ("doc", "sheet", "deck", else all), and its display name.
std::vector<std::string> open_filter_extensions(std::string_view kind);
std::string open_filter_label(std::string_view label);

// The native file dialog's title and buttons, and its one message, in the page's language ("en" or
// "ms"; anything else is Indonesian). Buttons carry their GTK mnemonic.
struct FileDialogTexts {
  const char* title;
  const char* accept;
  const char* cancel;
  const char* not_local;
};
FileDialogTexts file_dialog_texts(std::string_view lang, bool save);

// Where the file dialogs open before any file was read or saved: the user's documents folder when it
// is an existing folder, else the home folder, else none (the dialog service chooses).
std::optional<std::filesystem::path> first_dialog_folder(const char* documents, const char* home);

// [path, name] as the page receives a file.
nlohmann::json file_pair(const std::filesystem::path& p);

// Grants and pending files (callers hold Ctx::windows_lock).
void add_grant(WindowMaps& maps, const std::string& label, const std::filesystem::path& p);
// Uses up the first grant of the window equal to p as a path, or whose text as the page got it
// (file_pair) is p; answers the granted path itself, nullopt when there is none.
std::optional<std::filesystem::path> take_grant(WindowMaps& maps, const std::string& label,
                                                const std::filesystem::path& p);
// Grants p to the window and answers the pair the page gets; a path whose bytes are not UTF-8 is
// remembered under its text, so the page's later save or binding reaches the same file.
nlohmann::json grant_file(WindowMaps& maps, const std::string& label, const std::filesystem::path& p);
// The path on disk for a path text from a page: the issued path it stands for, else the text itself.
std::filesystem::path issued_path(const WindowMaps& maps, const std::filesystem::path& text);
// Removes the window's pending files, grants each and returns them in order.
std::vector<std::filesystem::path> take_pending(WindowMaps& maps, const std::string& label);
void bind_path(WindowMaps& maps, const std::filesystem::path& p, const std::string& id);

}  // namespace dovira

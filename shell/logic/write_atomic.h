// Whole-file writes that never leave a half-written target, and plain reads of the shell's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dovira {

// An operating-system error as the page sees it: "Permission denied (os error 13)".
std::string os_error_text(int err);

// Writes bytes to path so that the path holds either its old or its complete new content, also
// after a crash: missing parent folders are created; the bytes go to a new file in the same folder
// (unnamed while being written where the system allows, then given a unique name; created
// exclusively, so no other file is touched and two writers never mix), which is flushed to disk
// and renamed over the path; then the folder is flushed. An existing file keeps its permission
// bits. Returns the error text, or nullopt on success; on failure the temporary file is removed
// and the target is untouched.
std::optional<std::string> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Saves a document at a path the user chose. A symbolic link is followed to the file it names (its
// chain resolved, a dangling link names the file to create), which is then written as write_atomic
// does, next to itself, its mode kept; the link stays a link. A file with more than one hard link is
// rewritten in place, so that every name sees the new content: its old content is first copied to
// a temporary file beside it and put back if the new content cannot be written whole. Missing
// folders are not created. Returns the error text, or nullopt on success.
std::optional<std::string> write_document(const std::filesystem::path& path, std::string_view bytes);

// The file's content when it can be read and is valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path);

// The file's bytes, or the error text.
std::optional<std::string> read_bytes(const std::filesystem::path& path, std::string* error);

}  // namespace dovira

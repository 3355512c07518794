#pragma once

// The home directory, the paths under it, and whole-file reads and writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velk/proto/error.hpp"

namespace velk::core {

// REDO_VURO, else $HOME/.velk, made absolute against the working directory of
// the moment. Without either variable the process stops with
// "HOME or REDO_VURO must be set" on standard error and status 1.
std::filesystem::path home_dir();
// The same, without the fatal stop: none when neither variable is set.
std::optional<std::filesystem::path> home_dir_from_env();

std::filesystem::path config_path(const std::filesystem::path& home);
std::filesystem::path daemon_socket_path(const std::filesystem::path& home);

struct WriteOptions {
  // Create the parent directory and its missing ancestors (mode 0700).
  bool create_parent = true;
};

// Replaces the file's whole content in one step: a unique temporary file
// beside it (mode 0600), fsync, rename over the target, fsync of the
// directory. The error carries the failing step's OS error (Error::code()).
proto::Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                    WriteOptions options = {});

// Creates a directory and its missing ancestors with mode 0700; existing
// directories keep their bits.
proto::Status create_private_dirs(const std::filesystem::path& dir);

// The whole file as bytes; none when it does not exist. Other failures carry
// the OS error.
proto::Result<std::optional<std::string>> read_file_bytes(const std::filesystem::path& path);
// The whole file trimmed of White_Space; none when it can't be read, is not
// UTF-8 or is blank.
std::optional<std::string> read_trimmed_file(const std::filesystem::path& path);

}  // namespace velk::core

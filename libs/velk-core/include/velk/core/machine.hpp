#pragma once

// The machine's display name, a program's one-line answer, and the install
// identity's UUID file.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk::core {

// Runs `program` (looked up on PATH, never through a shell) with one argument.
// Standard input and error are /dev/null. Gives its trimmed standard output
// when it exits with status 0 within 2 seconds and prints valid UTF-8 of at
// most 64 KiB that is not blank; otherwise nothing. A program still running
// at the deadline is killed and reaped.
std::optional<std::string> run_for_line(const std::string& program, const std::string& argument);

// `hostnamectl --pretty`, then /etc/hostname, then `hostname -s`, else "".
std::string machine_name();

// A new random version-4 UUID in text form; none when the system's random
// source fails.
std::optional<std::string> new_uuid_v4();

// The trimmed text of the file when it has any; otherwise a new random
// version-4 UUID written there with exclusive creation (no directory is
// created). Nothing when neither gives a text.
std::optional<std::string> read_or_create_uuid_file(const std::filesystem::path& path);

namespace detail {
std::string machine_name_from(const std::filesystem::path& hostname_file);
std::optional<std::string> run_for_line_within(const std::string& program, const std::string& argument,
                                               std::chrono::milliseconds deadline);
}  // namespace detail

}  // namespace velk::core

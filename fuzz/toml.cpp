// The four TOML files of a home, each given the input and read as the client
// reads it: config.toml and desktop.toml through the settings load,
// desktop-state.toml through its three readers, secrets.toml through the
// file store.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "velk/core/config.hpp"
#include "velk/core/paths.hpp"
#include "velk/core/secrets.hpp"
#include "velk/desktop/settings.hpp"
#include "velk/desktop/state.hpp"

namespace fs = std::filesystem;
namespace core = velk::core;
namespace desktop = velk::desktop;

namespace {

const fs::path& home() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("velk-fuzz-toml-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void put(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const fs::path& h = home();
  fs::path files[] = {core::config_path(h), desktop::desktop_path(h), desktop::state_path(h), h / "secrets.toml"};
  for (const auto& f : files) fs::remove(f);

  (void)core::parse_settings_toml(text);

  // Each file on its own in the home, the others absent.
  core::FileSecrets store(files[3]);
  for (int i = 0; i < 2; ++i) {
    put(files[i], text);
    auto loaded = desktop::load_settings(h, store);
    if (!loaded) (void)loaded.error().message();
    fs::remove(files[i]);
  }

  put(files[2], text);
  (void)desktop::Folded::load(h);
  (void)desktop::Layout::load(h);
  (void)desktop::Pins::load(h);
  fs::remove(files[2]);

  put(files[3], text);
  if (auto map = core::read_secrets_file(files[3]); !map) (void)map.error().text();
  (void)store.get("account:a");
  fs::remove(files[3]);
  return 0;
}

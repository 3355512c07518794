/*
 * Exercises the store returned by secret_store_for_home against a real secret service, and again
 * where none can be reached. Each test runs only when its environment variable is set, since it
 * depends on the session around the process. The first checks entries from both sides, through the
 * store and through secret-tool; the second checks the file fallback and its warning.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.hpp"
#include "velk/core/logging.hpp"
#include "velk/core/secrets.hpp"

namespace fs = std::filesystem;
using namespace velk::core;
using velk::testing::read_text;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

// Run by the keyring wrapper only; skipped elsewhere.
bool wanted(const char* variable) { return std::getenv(variable) != nullptr; }

// Gives the command's standard output, or an empty string if it can't be started. The exit status
// is dropped, so a failed lookup and one that prints nothing look the same to the caller.
std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

TEST(IntegrationKeyring, StoreRoundTripsThroughTheSecretService) {
  if (!wanted("VELK_KEYRING_TEST")) GTEST_SKIP() << "runs inside the keyring wrapper";
  TempDir dir;
  fs::path home = dir / "home";
  auto store = secret_store_for_home(home);
  // The cast tells which kind of store was chosen. The pointer is borrowed from store, which must
  // stay alive while it is used.
  auto* keyring = dynamic_cast<KeyringSecrets*>(store.get());
  ASSERT_NE(keyring, nullptr);
  const std::string service = keyring->service();

  // The second set runs only if the first failed, to obtain an error for the message.
  ASSERT_TRUE(store->set("ana@irc.example", "s3cret pass")) << store->set("ana@irc.example", "x").error().text();
  EXPECT_EQ(store->get("ana@irc.example"), "s3cret pass");
  EXPECT_FALSE(fs::exists(home / "secrets.toml"));
  // Reading with another program shows that the entry is in the service itself, under the service
  // and username attributes. The service name sits in single quotes in the shell command, so it
  // mustn't contain one.
  EXPECT_EQ(command_output("secret-tool lookup service '" + service + "' username ana@irc.example"), "s3cret pass");

  ASSERT_EQ(std::system(("printf outside | secret-tool store --label=outside service '" + service +
                         "' username from-tool")
                            .c_str()),
            0);
  EXPECT_EQ(store->get("from-tool"), "outside");
  // Bytes that are no text, stored by another program, read as nothing.
  ASSERT_EQ(std::system(("printf 'a\\377b' | secret-tool store --label=bytes service '" + service +
                         "' username not-text")
                            .c_str()),
            0);
  EXPECT_EQ(store->get("not-text"), std::nullopt);
  // lookup keeps apart what get merges: here it succeeds but holds no value, whereas an
  // unreachable store would be an error.
  auto not_text = store->lookup("not-text");
  ASSERT_TRUE(not_text);
  EXPECT_FALSE(*not_text);

  ASSERT_TRUE(store->delete_("ana@irc.example"));
  EXPECT_EQ(store->get("ana@irc.example"), std::nullopt);
  auto gone = store->lookup("ana@irc.example");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  // Deleting a name that isn't there counts as success.
  EXPECT_TRUE(store->delete_("never-stored"));

  // Nothing has created the home directory up to now. Entries written to the file after the store
  // was opened must still be found, and deleting one must leave the other line as it was.
  fs::create_directories(home);
  write_text(home / "secrets.toml", "\"file-only\" = \"plain\"\n\"other\" = \"x\"\n");
  EXPECT_EQ(store->get("file-only"), "plain");
  ASSERT_TRUE(store->delete_("file-only"));
  EXPECT_EQ(read_text(home / "secrets.toml"), "\"other\" = \"x\"\n");
  EXPECT_EQ(store->get("file-only"), std::nullopt);
}

TEST(IntegrationNoKeyring, FallsBackToTheFile) {
  if (!wanted("VELK_NO_KEYRING_TEST")) GTEST_SKIP() << "runs with a missing session bus";
  TempDir dir;
  fs::path log = dir / "log.txt";
  std::FILE* sink = std::fopen(log.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  // Logging has to be set up before the store is opened, because opening it is what writes the
  // warning.
  init_logging("velk_core::secrets=warn", sink);
  auto store = secret_store_for_home(dir.path());
  auto* file = dynamic_cast<FileSecrets*>(store.get());
  ASSERT_NE(file, nullptr);
  EXPECT_NE(dynamic_cast<FileSecrets*>(secret_store_for_home(dir / "other").get()), nullptr);
  std::fflush(sink);
  // The sink is moved off the file before the file is closed, so later log calls can't write to a
  // closed stream.
  init_logging("off");
  std::fclose(sink);
  std::string logged = read_text(log);
  const std::string warning = "the system's secret store isn't available, so passphrases are kept in " +
                              (dir / "secrets.toml").string();
  EXPECT_NE(logged.find(warning), std::string::npos) << logged;
  // The search resumes after the first warning, so opening the second home mustn't have added
  // another.
  EXPECT_EQ(logged.find("isn't available", logged.find(warning) + warning.size()), std::string::npos) << logged;
  auto missing = store->lookup("k");
  // With the keyring out of reach, a key missing from the file is a Keyring error and not an empty
  // success; get turns the same case into no value.
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<SecretsError::Keyring>(missing.error().value));
  EXPECT_EQ(store->get("k"), std::nullopt);
  ASSERT_TRUE(store->set("k", "v"));
  EXPECT_EQ(store->get("k"), "v");
}

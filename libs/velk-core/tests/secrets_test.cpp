/*
 * Checks the two stores for passphrases: one keeps them in a TOML file, the other prefers the
 * system's keyring and falls back to such a file. A fake keyring kept in memory, which can be told
 * to fail, takes the place of the real one. In both stores get gives a value or nothing, while
 * lookup also tells a missing entry from a failure. The tests also hold the stores to leaving
 * damaged files untouched and to keeping passphrases out of errors and logs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "support/temp_dir.hpp"
#include "velk/core/logging.hpp"
#include "velk/core/secrets.hpp"
#include "velk/proto/product.hpp"

namespace fs = std::filesystem;
using namespace velk::core;
using velk::testing::mode_of;
using velk::testing::read_text;
using velk::testing::ScopedEnv;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

// Keeps entries under "service/key". While a failure text is set, the matching call returns it and
// leaves the entries as they are, so a test can break one operation and keep the others working.
struct FakeKeyring final : KeyringBackend {
  std::map<std::string, std::string> entries;
  std::optional<std::string> lookup_failure;
  std::optional<std::string> store_failure;
  std::optional<std::string> clear_failure;

  std::expected<std::optional<std::string>, std::string> lookup(std::string_view service,
                                                                std::string_view key) override {
    if (lookup_failure) return std::unexpected(*lookup_failure);
    auto it = entries.find(std::string(service) + "/" + std::string(key));
    if (it == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::expected<void, std::string> store(std::string_view service, std::string_view key,
                                         std::string_view value) override {
    if (store_failure) return std::unexpected(*store_failure);
    entries[std::string(service) + "/" + std::string(key)] = value;
    return {};
  }
  std::expected<void, std::string> clear(std::string_view service, std::string_view key) override {
    if (clear_failure) return std::unexpected(*clear_failure);
    entries.erase(std::string(service) + "/" + std::string(key));
    return {};
  }
};

// Folds the three outcomes of a lookup into one string, so that a test can compare them in one
// line.
std::string shown(const SecretsResult<std::optional<std::string>>& r) {
  if (!r) return "error";
  if (!*r) return "none";
  return "value:" + **r;
}

// The quoted word plays a passphrase inside a broken line, so tests can check that parse errors
// don't repeat it.
const std::string NOT_TOML = "this is = = not toml \"hunter2\"\n";

}  // namespace

TEST(FileSecrets, NoFile) {
  ::umask(022);
  TempDir dir;
  fs::path file = dir / "home/sub/secrets.toml";
  FileSecrets store(file);
  EXPECT_EQ(store.get("k"), std::nullopt);
  EXPECT_EQ(shown(store.lookup("k")), "none");
  // Deleting a key that isn't there succeeds and doesn't create the file.
  EXPECT_TRUE(store.delete_("k"));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(store.set("ana@irc.example", "pass"));
  EXPECT_EQ(mode_of(dir / "home"), 0700u);
  EXPECT_EQ(mode_of(dir / "home/sub"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);
  // The key has to be quoted, since TOML allows no "@" or "." within a bare key.
  EXPECT_EQ(read_text(file), "\"ana@irc.example\" = \"pass\"\n");
}

TEST(FileSecrets, UnreadableFilesAreLeftAlone) {
  TempDir dir;
  fs::path file = dir / "secrets.toml";
  // The first text is a syntax error; the other two are valid TOML in which k is a number or a
  // table. One such entry makes the whole file unreadable, even for the well-formed "a".
  for (const std::string& text : {NOT_TOML, std::string("a = \"hunter2\"\nk = 5\n"),
                                  std::string("a = \"hunter2\"\n[k]\nx = \"y\"\n")}) {
    write_text(file, text);
    FileSecrets store(file);
    // get hides the reason and gives nothing; lookup reports it.
    EXPECT_EQ(store.get("a"), std::nullopt);
    EXPECT_FALSE(store.lookup("a"));
    // Both changes are refused, because rewriting a file that wasn't understood would lose what it
    // holds.
    for (auto r : {store.set("a", "new"), store.delete_("a")}) {
      ASSERT_FALSE(r);
      std::string shown = r.error().text();
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(shown.rfind(file.string() + " isn't readable, so velk leaves it alone: ", 0), 0u) << shown;
      EXPECT_NE(shown.find("line "), std::string::npos) << shown;
      EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
      EXPECT_EQ(r.error().debug().find("hunter2"), std::string::npos);
      EXPECT_EQ(r.error().debug().rfind("Unreadable { path: ", 0), 0u);
    }
    EXPECT_EQ(read_text(file), text);
  }
  // A directory in its place: a File error.
  fs::path dir_file = dir / "as-dir";
  fs::create_directory(dir_file);
  auto r = FileSecrets(dir_file).set("a", "b");
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<SecretsError::File>(r.error().value));
  EXPECT_EQ(r.error().text().rfind(dir_file.string() + ": ", 0), 0u);
}

// A value that is not UTF-8 is refused by name; one already in the file
// costs only its own entry.
TEST(FileSecrets, TextThatIsNotUtf8CostsOnlyItsEntry) {
  TempDir dir;
  fs::path file = dir / "secrets.toml";
  FileSecrets store(file);
  ASSERT_TRUE(store.set("good", "1"));
  // The first call has a bad value, the second a bad key that ends in a lone lead byte.
  for (auto r : {store.set("bad", "\xff"), store.set("bad\xc3", "v")}) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(std::holds_alternative<SecretsError::NotText>(r.error().value));
    EXPECT_EQ(r.error().text().find('\xff'), std::string::npos);
  }
  EXPECT_EQ(store.set("bad", "\xff").error().text(), "the passphrase of \"bad\" isn't UTF-8 text, so it can't be kept");
  EXPECT_EQ(store.get("good"), "1");

  write_text(file, "\"a\" = \"1\"\n\"bad\" = \"\xff\"\n\"c\" = \"3\"\n");
  EXPECT_EQ(store.get("a"), "1");
  EXPECT_EQ(store.get("c"), "3");
  EXPECT_EQ(store.get("bad"), std::nullopt);
  // The bad entry was skipped on reading, so the next write leaves it out of the file for good,
  // while its neighbours stay.
  ASSERT_TRUE(store.set("d", "4"));
  EXPECT_EQ(read_text(file), "\"a\" = \"1\"\n\"c\" = \"3\"\n\"d\" = \"4\"\n");
  write_text(file, "\"a\" = \"1\"\n\"bad\" = \"\xff\"\n");
  ASSERT_TRUE(store.delete_("a"));
  // The deleted key was the only readable one, so nothing remains to be written.
  EXPECT_EQ(read_text(file), "");
}

TEST(FileSecrets, SortedQuotedCaseSensitiveAndLastDeleteLeavesEmptyFile) {
  TempDir dir;
  fs::path file = dir / "secrets.toml";
  FileSecrets store(file);
  ASSERT_TRUE(store.set("b@h", "2"));
  ASSERT_TRUE(store.set("B@h", "3"));
  // A quote and a newline are fine in a value and are written as escapes; a newline in a key is
  // refused, as the next test shows.
  ASSERT_TRUE(store.set("a", "1\"\n"));
  // Entries are sorted by byte value, which puts "B" (0x42) before "a" (0x61) and "b" (0x62).
  EXPECT_EQ(read_text(file), "\"B@h\" = \"3\"\n\"a\" = \"1\\\"\\n\"\n\"b@h\" = \"2\"\n");
  EXPECT_EQ(store.get("b@h"), "2");
  EXPECT_EQ(store.get("B@h"), "3");
  EXPECT_EQ(store.get("a"), "1\"\n");
  for (auto k : {"a", "b@h", "B@h"}) ASSERT_TRUE(store.delete_(k));
  // The last delete empties the file but doesn't remove it.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(read_text(file), "");
}

TEST(FileSecrets, RefusesControlCharactersAndNul) {
  TempDir dir;
  FileSecrets store(dir / "secrets.toml");
  // The explicit length of 3 is needed, or the string would end at its zero byte and the value
  // would be a plain "a".
  for (auto r : {store.set("a\nb", "v"), store.set("k", std::string("a\0b", 3)), store.set("k\x7f", "v")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "a key or passphrase that holds a control character can't be kept");
  }
  // The check comes before any file is created.
  EXPECT_FALSE(fs::exists(dir / "secrets.toml"));
  EXPECT_EQ(store.get("a\nb"), std::nullopt);
  FakeKeyring* fake = nullptr;
  auto backend = std::make_shared<FakeKeyring>();
  fake = backend.get();
  KeyringSecrets keyring(backend, "svc", dir / "secrets.toml");
  EXPECT_FALSE(keyring.set("a\tb", "v"));
  EXPECT_FALSE(keyring.set("k", std::string("\0", 1)));
  // The keyring store refuses the same input before it calls the backend.
  EXPECT_TRUE(fake->entries.empty());
  // A key that could never have been stored is reported as absent, not as an error.
  EXPECT_EQ(shown(keyring.lookup("a\nb")), "none");
}

TEST(FileSecrets, LookupReportsAFailedKeyringSetUp) {
  TempDir dir;
  // The second argument is the reason the keyring couldn't be set up. A lookup that finds nothing
  // in the file reports it, as the secret may be in the keyring; a value found in the file is
  // returned without it.
  FileSecrets store(dir / "secrets.toml", "no session bus");
  auto r = store.lookup("k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "the system's secret store: no session bus");
  EXPECT_EQ(store.get("k"), std::nullopt);
  ASSERT_TRUE(store.set("k", "v"));
  EXPECT_EQ(shown(store.lookup("k")), "value:v");
}

TEST(KeyringSecrets, DeleteOverEveryOutcome) {
  enum class K { Ok, NoEntry, Fails };
  enum class F { Holds, Lacks, Unreadable };
  enum class Recheck { NoEntry, Fails, Value };
  // Runs all 27 combinations. The third value matters only when clearing fails, because only then
  // is a second look at the keyring set up.
  for (K k : {K::Ok, K::NoEntry, K::Fails})
    for (F f : {F::Holds, F::Lacks, F::Unreadable})
      for (Recheck again : {Recheck::NoEntry, Recheck::Fails, Recheck::Value}) {
        TempDir dir;
        fs::path file = dir / "secrets.toml";
        auto fake = std::make_shared<FakeKeyring>();
        if (k != K::NoEntry) fake->entries["svc/key"] = "v";
        if (k == K::Fails) {
          fake->clear_failure = "bus gone";
          // Clearing fails but the entry is gone, so the delete has reached its aim and counts as
          // done.
          if (again == Recheck::NoEntry) fake->entries.clear();
          if (again == Recheck::Fails) fake->lookup_failure = "still gone";
        }
        if (f == F::Holds) write_text(file, "\"key\" = \"v\"\n\"other\" = \"w\"\n");
        if (f == F::Unreadable) write_text(file, NOT_TOML);
        KeyringSecrets store(fake, "svc", file);
        auto r = store.delete_("key");
        std::string label = ::testing::PrintToString(static_cast<int>(k)) + "/" +
                            ::testing::PrintToString(static_cast<int>(f)) + "/" +
                            ::testing::PrintToString(static_cast<int>(again));
        // An unreadable file outranks a keyring failure: it may still hold the key, and it can't
        // be changed.
        if (f == F::Unreadable) {
          ASSERT_FALSE(r) << label;
          EXPECT_TRUE(std::holds_alternative<SecretsError::Unreadable>(r.error().value)) << label;
        } else if (k == K::Fails && again != Recheck::NoEntry) {
          // The error gives the reason from the failed clear ("bus gone"), not the one from the
          // second look ("still gone").
          ASSERT_FALSE(r) << label;
          EXPECT_EQ(r.error().text(), "the system's secret store: bus gone") << label;
        } else {
          EXPECT_TRUE(r) << label;
        }
        if (f == F::Holds) {
          // The entry leaves the file even when the keyring part fails, and the other entry is
          // kept.
          EXPECT_EQ(read_text(file), "\"other\" = \"w\"\n") << label;
        }
      }
}

TEST(KeyringSecrets, SetPrefersTheKeyringAndWarnsOnFallback) {
  TempDir dir;
  fs::path file = dir / "secrets.toml";
  fs::path log = dir / "log.txt";
  std::FILE* sink = std::fopen(log.c_str(), "w");
  ASSERT_NE(sink, nullptr);
  init_logging("velk_core::secrets=warn", sink);

  auto fake = std::make_shared<FakeKeyring>();
  write_text(file, "\"key\" = \"old\"\n");
  KeyringSecrets store(fake, "svc", file);
  ASSERT_TRUE(store.set("key", "new-value-1"));
  EXPECT_EQ(fake->entries["svc/key"], "new-value-1");
  // Once the keyring has the new value, the old copy is taken out of the file, so a stale
  // passphrase can't turn up later.
  EXPECT_EQ(read_text(file), "");
  EXPECT_EQ(store.get("key"), "new-value-1");

  fake->store_failure = "locked";
  // The fallback still counts as success; the warning in the log is the only sign that the value
  // went to the file.
  ASSERT_TRUE(store.set("other", "new-value-2"));
  EXPECT_EQ(read_text(file), "\"other\" = \"new-value-2\"\n");
  EXPECT_EQ(store.get("other"), "new-value-2");
  std::fflush(sink);
  // Logging is switched off before the file is closed, so that no later message is written to a
  // closed stream.
  init_logging("off");
  std::fclose(sink);
  std::string logged = read_text(log);
  EXPECT_NE(logged.find("the system's secret store didn't take other, so it is kept in " + file.string() +
                        ": locked"),
            std::string::npos)
      << logged;
  // Both values contain "new-value", so this one search covers the two of them.
  EXPECT_EQ(logged.find("new-value"), std::string::npos) << logged;
}

TEST(KeyringSecrets, GetAndLookup) {
  TempDir dir;
  fs::path file = dir / "secrets.toml";
  auto fake = std::make_shared<FakeKeyring>();
  KeyringSecrets store(fake, "svc", file);
  fake->entries["svc/k"] = "from-keyring";
  write_text(file, "\"only-file\" = \"from-file\"\n");
  EXPECT_EQ(store.get("k"), "from-keyring");
  EXPECT_EQ(shown(store.lookup("k")), "value:from-keyring");
  EXPECT_EQ(store.get("only-file"), "from-file");
  EXPECT_EQ(shown(store.lookup("missing")), "none");

  fake->lookup_failure = "locked";
  // With the keyring failing and no entry in the file, get gives nothing, while lookup below
  // returns the keyring's error.
  EXPECT_EQ(store.get("k"), std::nullopt);
  // A value in the file is enough for an answer, even when the keyring fails.
  EXPECT_EQ(shown(store.lookup("only-file")), "value:from-file");
  auto failed = store.lookup("k");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "the system's secret store: locked");

  fake->lookup_failure.reset();
  write_text(file, NOT_TOML);
  EXPECT_EQ(store.get("missing"), std::nullopt);
  // The file is consulted only when the keyring has no entry, so its damage shows for "missing"
  // but not for "k".
  EXPECT_TRUE(std::holds_alternative<SecretsError::Unreadable>(store.lookup("missing").error().value));
  EXPECT_EQ(shown(store.lookup("k")), "value:from-keyring");
}

TEST(KeyringServiceName, ComparesPathsByElement) {
  const std::string id(velk::proto::product::APP_ID);
  {
    ScopedEnv home("HOME", "/home/u");
    // The home directory under HOME gets the bare id, and a trailing or doubled slash doesn't
    // change that. Other directories are added to the name, which keeps the entries of separate
    // homes apart.
    EXPECT_EQ(keyring_service_name("/home/u/.velk"), id);
    EXPECT_EQ(keyring_service_name("/home/u/.velk/"), id);
    EXPECT_EQ(keyring_service_name("/home/u//.velk"), id);
    EXPECT_EQ(keyring_service_name("/srv/x"), id + " /srv/x");
  }
  ScopedEnv home("HOME", std::nullopt);
  // Without HOME there is no default to compare with, so the same path now gets the longer name.
  EXPECT_EQ(keyring_service_name("/home/u/.velk"), id + " /home/u/.velk");
}

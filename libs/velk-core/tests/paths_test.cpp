/*
 * Checks where the home directory and the files in it lie, how a file is replaced as a whole, and
 * how a missing file differs from one that can't be read. Writes are judged from outside, by
 * content, mode bits and the names left in the directory. The last write test forks two writers
 * and reads the file while they run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.hpp"
#include "velk/core/paths.hpp"

namespace fs = std::filesystem;
using namespace velk::core;
using velk::testing::mode_of;
using velk::testing::read_text;
using velk::testing::ScopedEnv;
using velk::testing::TempDir;
using velk::testing::write_text;

TEST(HomeDirDeathTest, StopsWithoutEitherVariable) {
  // The statement runs in a child process, so clearing the variables doesn't affect the other
  // tests.
  EXPECT_EXIT(
      {
        ::unsetenv("REDO_VURO");
        ::unsetenv("HOME");
        home_dir();
      },
      ::testing::ExitedWithCode(1), "^HOME or REDO_VURO must be set\n$");
}

TEST(HomeDir, FromEnvironment) {
  TempDir dir;
  fs::current_path(dir.path());
  // Read back after the change, because the system reports the path with symbolic links resolved,
  // which may differ from dir.path().
  const fs::path cwd = fs::current_path();
  {
    // An empty value isn't the same as an unset one: it stands for the working directory, with no
    // fallback to HOME.
    ScopedEnv redo("REDO_VURO", "");
    EXPECT_EQ(home_dir(), cwd);
    EXPECT_EQ(config_path(home_dir()), cwd / "config.toml");
  }
  {
    ScopedEnv redo("REDO_VURO", "rel/home");
    fs::path home = home_dir();
    EXPECT_EQ(home, cwd / "rel/home");
    // A later change of the working directory does not move the files.
    fs::current_path("/");
    EXPECT_EQ(daemon_socket_path(home), cwd / "rel/home/vorod.sock");
  }
  {
    ScopedEnv redo("REDO_VURO", "/srv/x/");
    EXPECT_EQ(config_path(home_dir()).string(), "/srv/x/config.toml");
  }
  {
    ScopedEnv redo("REDO_VURO", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(home_dir().string(), "/home/u/.velk");
  }
}

class AtomicWrite : public ::testing::Test {
 protected:
  // Under this mask a plain new file would get 0644 and a directory 0755, so the 0600 and 0700
  // seen below must come from the write itself.
  void SetUp() override { ::umask(022); }
  TempDir dir;
};

TEST_F(AtomicWrite, CreatesPrivateParentsAndFiles) {
  fs::path target = dir / "a/b/secrets.toml";
  ASSERT_TRUE(write_file_atomically(target, "x = \"1\"\n"));
  EXPECT_EQ(read_text(target), "x = \"1\"\n");
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);

  fs::path open = dir / "open.toml";
  write_text(open, "old");
  ::chmod(open.c_str(), 0644);
  ASSERT_TRUE(write_file_atomically(open, "new"));
  EXPECT_EQ(read_text(open), "new");
  // Replacing a file doesn't keep its old, wider mode.
  EXPECT_EQ(mode_of(open), 0600u);
}

TEST_F(AtomicWrite, WithoutParentCreationFailsOnMissingDirectory) {
  auto r = write_file_atomically(dir / "missing/file", "x", WriteOptions{.create_parent = false});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().root().code(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(AtomicWrite, FailedRenameReportsAndLeavesNoTemporary) {
  fs::path target = dir / "target";
  // A directory that isn't empty can't be replaced by a file, so the write gets as far as the
  // rename and fails there. Systems may report this with either of the two codes below.
  fs::create_directory(target);
  write_text(target / "inside", "x");
  auto r = write_file_atomically(target, "data");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().root().code() == std::errc::is_a_directory ||
              r.error().root().code() == std::errc::directory_not_empty)
      << r.error().display();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // The target must be the only name left, which shows that the temporary file was removed after
  // the failure.
  EXPECT_EQ(names, std::vector<std::string>{"target"});
}

TEST_F(AtomicWrite, PlantedTemporaryLinkIsLeftAlone) {
  fs::path victim = dir / "victim";
  write_text(victim, "keep");
  // The link sits at an easily guessed temporary name. Opening that name for writing would follow
  // the link and overwrite the victim.
  fs::create_symlink(victim, dir / "secrets.toml.tmp");
  ASSERT_TRUE(write_file_atomically(dir / "secrets.toml", "s = \"v\"\n"));
  EXPECT_EQ(read_text(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(dir / "secrets.toml.tmp"));
  EXPECT_EQ(read_text(dir / "secrets.toml"), "s = \"v\"\n");
}

TEST_F(AtomicWrite, ConcurrentWritersNeverMix) {
  fs::path target = dir / "shared.toml";
  // Different letters and lengths make any mixed or cut-off content visible.
  const std::string a(20000, 'a');
  const std::string b(30000, 'b');
  // The file has to exist before the writers start, since the reader's first look must already
  // find one of the two contents.
  ASSERT_TRUE(write_file_atomically(target, a));
  std::vector<pid_t> kids;
  for (const std::string* content : {&a, &b}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 200; ++i)
        if (!write_file_atomically(target, *content)) ::_exit(1);
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  int running = 2;
  while (running > 0) {
    std::string seen = read_text(target);
    ASSERT_TRUE(seen == a || seen == b) << "size " << seen.size();
    // Counted anew on each pass. A writer that has been reaped is set to 0 and skipped, because
    // its pid must not be waited for twice.
    running = 0;
    for (pid_t& k : kids) {
      if (k == 0) continue;
      int status = 0;
      if (::waitpid(k, &status, WNOHANG) == k) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        k = 0;
      } else {
        ++running;
      }
    }
  }
}

TEST(ReadFileBytes, MissingAndDirectory) {
  TempDir dir;
  auto missing = read_file_bytes(dir / "none");
  ASSERT_TRUE(missing);
  // A missing file is a success that holds nothing; only a real read failure, such as a directory,
  // is an error.
  EXPECT_FALSE(*missing);
  auto directory = read_file_bytes(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().root().code(), std::errc::is_a_directory);
}

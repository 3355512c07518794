/*
 * Checks how one line of output is taken from a small external program, how the machine's name is
 * found and how a lasting id file is made. The tests that run programs write shell scripts into a
 * temporary directory and point PATH at it, so the scripts answer in place of the system's
 * commands. The id file tests work on plain files, and one of them forks two processes that race
 * to create the same file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "support/temp_dir.hpp"
#include "velk/core/machine.hpp"

namespace fs = std::filesystem;
using namespace velk::core;
using velk::testing::mode_of;
using velk::testing::read_text;
using velk::testing::ScopedEnv;
using velk::testing::TempDir;
using velk::testing::write_text;

namespace {

// Mode 0755 is needed because a PATH lookup runs only files with an execute bit.
void stub(const TempDir& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  write_text(p, "#!/bin/sh\n" + body + "\n");
  ::chmod(p.c_str(), 0755);
}

}  // namespace

TEST(RunForLine, GivesTrimmedOutputOrNothing) {
  TempDir dir;
  ScopedEnv path("PATH", dir.path().string());
  stub(dir, "fails", "echo name; exit 1");
  // Octal 377 and 376 are the bytes 0xFF and 0xFE, which can't occur in UTF-8, so this output
  // isn't text and counts as nothing.
  stub(dir, "binary", "printf '\\377\\376'");
  stub(dir, "blank", "printf '  \\n\\t '");
  stub(dir, "box", "printf '  box \\n'");
  stub(dir, "echoarg", "printf '%s' \"$1\"");
  stub(dir, "huge", "head -c 70000 /dev/zero | tr '\\0' x");
  stub(dir, "readsin", "read line; echo \"got:$line\"");
  EXPECT_EQ(run_for_line("fails", "x"), std::nullopt);
  EXPECT_EQ(run_for_line("binary", "x"), std::nullopt);
  EXPECT_EQ(run_for_line("blank", "x"), std::nullopt);
  EXPECT_EQ(run_for_line("box", "x"), "box");
  // The argument reaches the program as a single word with no shell in between, so the space, the
  // semicolon and the $(x) come back unchanged.
  EXPECT_EQ(run_for_line("echoarg", "a b;$(x)"), "a b;$(x)");
  EXPECT_EQ(run_for_line("huge", "x"), std::nullopt);
  // The program finds its input at an end: read leaves the variable empty and only the prefix is
  // printed.
  EXPECT_EQ(run_for_line("readsin", "x"), "got:");
  EXPECT_EQ(run_for_line("absent-program", "x"), std::nullopt);
}

TEST(RunForLine, KillsAHangingProgramAtTheDeadline) {
  TempDir dir;
  // The system directories are added because sleep is a program of its own, not part of the shell.
  ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
  // With exec the shell turns into sleep, so the process that gets killed is the one that hangs
  // and no orphan is left behind.
  stub(dir, "hang", "exec sleep 60");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_for_line("hang", "x"), std::nullopt);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the program got its time and didn't just fail to start; the upper
  // one is far below the 60 s sleep.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(10));
  errno = 0;
  // ECHILD means this process has no children left, so the killed program was also reaped and
  // didn't stay as a zombie.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(MachineName, FallsThroughItsSources) {
  TempDir dir;
  ScopedEnv path("PATH", dir.path().string());
  fs::path hostname_file = dir / "hostname-file";
  // Output from a program that exits with 1 is dropped, so the name comes from the file.
  stub(dir, "hostnamectl", "echo Pretty Box; exit 1");
  write_text(hostname_file, "filebox\n");
  EXPECT_EQ(detail::machine_name_from(hostname_file), "filebox");
  write_text(hostname_file, "  \n");
  // This script answers only to -s, so the result also proves which option was passed. It is
  // reached because the file is now blank.
  stub(dir, "hostname", "[ \"$1\" = -s ] && echo shortbox");
  EXPECT_EQ(detail::machine_name_from(hostname_file), "shortbox");
  fs::remove(dir / "hostname");
  EXPECT_EQ(detail::machine_name_from(hostname_file), "");
  write_text(hostname_file, "\xff\xfe");
  EXPECT_EQ(detail::machine_name_from(hostname_file), "");
  // Once hostnamectl succeeds it wins over the file, which still holds bytes that aren't UTF-8.
  stub(dir, "hostnamectl", "[ \"$1\" = --pretty ] && echo 'Ana’s laptop'");
  EXPECT_EQ(detail::machine_name_from(hostname_file), "Ana’s laptop");
}

TEST(UuidFile, CreatesAVersion4Id) {
  ::umask(022);
  TempDir dir;
  fs::path file = dir / "install-id";
  auto id = read_or_create_uuid_file(file);
  ASSERT_TRUE(id);
  EXPECT_EQ(read_text(file), *id);
  ASSERT_EQ(id->size(), 36u);
  EXPECT_EQ((*id)[14], '4');
  // The groups are 8-4-4-4-12 digits long, so the hyphens sit at 8, 13, 18 and 23, the version
  // digit at 14 and the variant digit at 19.
  EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos);
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ((*id)[i], '-');
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(mode_of(file), 0644u);
  EXPECT_EQ(read_or_create_uuid_file(file), id);
}

// Text already in the file is taken as the id after trimming, whatever its form. A blank file
// gives nothing and isn't overwritten, and a missing parent directory isn't created.
TEST(UuidFile, ExistingTextAndBlankFiles) {
  TempDir dir;
  write_text(dir / "text", "  not a uuid \n");
  EXPECT_EQ(read_or_create_uuid_file(dir / "text"), "not a uuid");
  write_text(dir / "blank", " \n ");
  EXPECT_EQ(read_or_create_uuid_file(dir / "blank"), std::nullopt);
  EXPECT_EQ(read_text(dir / "blank"), " \n ");
  EXPECT_EQ(read_or_create_uuid_file(dir / "no-dir/id"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "no-dir"));
}

TEST(UuidFile, ConcurrentCreatorsAgree) {
  // Who wins depends on timing, so the race is run 20 times, each in a new directory.
  for (int round = 0; round < 20; ++round) {
    TempDir dir;
    fs::path file = dir / "install-id";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::vector<pid_t> kids;
    for (int k = 0; k < 2; ++k) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child must leave through _exit: a normal return would run the TempDir destructor and
      // delete the directory the other processes still use.
      if (pid == 0) {
        auto id = read_or_create_uuid_file(file);
        std::string line = (id ? *id : std::string("-")) + "\n";
        (void)!::write(pipe_fds[1], line.data(), line.size());
        ::_exit(0);
      }
      kids.push_back(pid);
    }
    ::close(pipe_fds[1]);
    // Waiting before reading can't block, since two short lines fit in the pipe. The parent has
    // closed its own write end, so the read loop ends at end of file.
    for (pid_t k : kids) ::waitpid(k, nullptr, 0);
    std::string all;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    std::set<std::string> ids;
    std::size_t pos = 0;
    while (pos < all.size()) {
      auto nl = all.find('\n', pos);
      std::string id = all.substr(pos, nl - pos);
      if (id != "-") ids.insert(id);
      pos = nl + 1;
    }
    // A child that got no id wrote "-" and isn't counted, so the set may hold no id or one, but
    // two would mean that the creators disagreed.
    EXPECT_LE(ids.size(), 1u);
    EXPECT_EQ(read_text(file).size(), 36u);
  }
}

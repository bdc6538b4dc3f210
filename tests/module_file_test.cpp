#include "shell/module_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>

#include "tests/support/capture_fixture.h"
#include "tests/support/child_run.h"
#include "pc/console.h"
#include "music/player.h"
#include "shell/module_image.h"

namespace {

using testing_support::RunShow;
using testing_support::TempCurrentDirectory;

TEST(ReportPlayerError, MessagesByCode) {
  struct Case {
    int16_t code, load_error, player_error;
    const char* message;
  };
  // Code -1 is the ambiguous one, settled by the two globals. LoadError wins when both are -1,
  // PlayerError is used when LoadError is 0, and with -2 and -8, where neither is -1, the text is
  // empty. The last two rows show that unlisted codes, negative or positive, are printed inside
  // the fallback text.
  const Case cases[] = {
      {0, 0, 0, " Hmm no error what's wrong ? "},
      {-1, -1, 0, " Not enough memory for music! "},
      {-1, 0, -1, "Not enough memory for DMA buffer!"},
      {-1, -1, -1, " Not enough memory for music! "},
      {-1, -2, -8, ""},
      {-2, 0, 0, " Wrong file format. Not a S3M ? "},
      {-3, 0, 0, " File corrupt. "},
      {-4, 0, 0, " File does not exist. "},
      {-7, 0, 0, " Need a 386 or higher. "},
      {-8, 0, 0, " No sounddevice set. (wrong code - shame on you programmer) "},
      {-11, 0, 0, " Loading stoped by user <- only for betatest ! "},
      {-9, 0, 0, " Somethings going wrong, but I dounno about that errorcode: -9  "},
      {12, 0, 0, " Somethings going wrong, but I dounno about that errorcode: 12  "},
  };
  for (const Case& c : cases) {
    LoadError = c.load_error;
    PlayerError = c.player_error;
    EXPECT_EQ(PlayerErrorMessage(c.code), c.message) << c.code;
  }
}

TEST(ReportPlayerError, SharesOneLineWithTheHaltAndEndsWithCodeZero) {
  testing_support::PoweredMachine machine;
  // Starting at -1 makes the check for 0 fail if ReportPlayerError returns without throwing
  // ProgramEnd.
  int code = -1;
  try {
    ReportPlayerError(-3);
  } catch (const pc::ProgramEnd& end) {
    code = end.code;
  }
  pc::ConsoleFlush();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(machine.backend().ConsoleLines().size(), 1u);
  EXPECT_EQ(machine.backend().ConsoleLines()[0], " File corrupt. PROGRAM HALTED.\a");
}

TEST(ModuleFile, ANormalStartLeavesNoFileBehind) {
  TempCurrentDirectory dir;
  // Esc held from the first scene on: the run goes straight from the show to the shutdown.
  auto run = RunShow({}, "none", [](pc::CaptureOptions& o) {
    o.keys.push_back({3.0, pc::kScanEsc, true, 0});
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

// A file of that name is the user's and stays as it was: the run ends with error 5 right
// after the menu. Only the built-in module itself, left behind by a killed run, is written
// again (and deleted as usual); so is one that differs from it in a single byte refused, and
// the module of a program still running in the folder (it holds the file's lock).
TEST(ModuleFile, AnExistingFileIsKeptUnlessItIsTheModuleItself) {
  struct Case {
    const char* name;
    std::string content;
    int code;
    bool kept;
    bool locked = false;
  };
  std::string almost(reinterpret_cast<const char*>(ModuleImage), kModuleImageSize);
  almost[kModuleImageSize / 2] ^= 1;
  const Case cases[] = {
      {"a user's file", "an older file", 5, true},
      {"a module one byte off", almost, 5, true},
      {"the module one byte short", almost.substr(0, kModuleImageSize - 1), 5, true},
      {"a killed run's module",
       std::string(reinterpret_cast<const char*>(ModuleImage), kModuleImageSize), 0, false},
      {"a running program's module",
       std::string(reinterpret_cast<const char*>(ModuleImage), kModuleImageSize), 5, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempCurrentDirectory dir;
    std::ofstream("kordel.s3m", std::ios::binary) << c.content;
    const int other = ::open("kordel.s3m", O_RDONLY | O_CLOEXEC);  // another program's hold
    if (c.locked) {
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    auto run = RunShow({}, "none", [](pc::CaptureOptions& o) {
      o.keys.push_back({3.0, pc::kScanEsc, true, 0});
    });
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(dir.Holds("kordel.s3m"), c.kept);
    if (c.kept) {
      std::ifstream in("kordel.s3m", std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == c.content);
      ASSERT_FALSE(run.console.empty());
      EXPECT_NE(run.console.back().find("Runtime error 5"), std::string::npos)
          << run.console.back();
    }
    ::close(other);
  }
}

// From its creation to its deletion the module file is locked, so that a second program
// started in the same folder takes it as in use rather than as a killed run's leftover.
TEST(ModuleFile, IsLockedFromCreationToDeletion) {
  TempCurrentDirectory dir;
  int seen = 0, locked = 0;
  auto run = RunShow({}, "none", [&](pc::CaptureOptions& o) {
    o.keys.push_back({3.0, pc::kScanEsc, true, 0});
    auto menu = o.on_poll;
    o.on_poll = [&, menu](double now) {
      menu(now);
      const int fd = ::open("kordel.s3m", O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      ++seen;
      locked += ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
    };
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_GT(seen, 0) << "the file was never seen on disk";
  EXPECT_EQ(locked, seen);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

TEST(ModuleFile, AReadOnlyFileEndsTheRunWithError5RightAfterTheMenu) {
  TempCurrentDirectory dir;
  std::ofstream("kordel.s3m") << "read only";
  ::chmod("kordel.s3m", 0444);
  auto run = RunShow({}, "auto");
  EXPECT_EQ(run.code, 5);  // also as root: the DOS layer honours the attribute itself
  ASSERT_FALSE(run.console.empty());
  EXPECT_NE(run.console.back().find("Runtime error 5"), std::string::npos);
  // Reading the content back shows that the refused open did not truncate the file.
  std::ifstream in("kordel.s3m");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "read only");
  for (uint8_t mode : run.modes) EXPECT_EQ(mode, pc::kTextMode) << "no graphics after the menu";
}

TEST(ModuleFile, ASymbolicLinkIsNeverFollowed) {
  TempCurrentDirectory dir;
  std::ofstream("target.txt") << "precious";
  ASSERT_EQ(::symlink("target.txt", "kordel.s3m"), 0);
  auto run = RunShow({}, "auto");
  EXPECT_EQ(run.code, 5);
  std::ifstream in("target.txt");
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "precious");
  EXPECT_TRUE(dir.Holds("kordel.s3m"));
}

TEST(ModuleFile, AFullDiskIsError101AndLeavesNothingBehind) {
  TempCurrentDirectory dir;
  // Error 101 is Pascal's disk write error, unlike the 5 of a refused open, so part of the file
  // may already be on disk when it strikes. The last check wants that part gone too.
  auto run = RunShow({}, "auto", [](pc::CaptureOptions& o) { o.setup.disk_space = 1000; });
  EXPECT_EQ(run.code, 101);
  ASSERT_FALSE(run.console.empty());
  EXPECT_NE(run.console.back().find("Runtime error 101"), std::string::npos);
  EXPECT_FALSE(dir.Holds("kordel.s3m"));
}

// Runs the program in a child process, so that a run that blocks fails the test instead of
// hanging it; returns the exit code, or -1 when the run did not end within 20 seconds.
int RunShowInChild() {
  return testing_support::RunInChild([] { return RunShow({}, "auto").code; }, 20);
}

// Anything of that name that is not our own plain file is refused with error 5 at once, and
// left as it was: a FIFO (opening it for writing would wait for a reader), a socket, a
// device, a directory, and a hard link to a file elsewhere.
TEST(ModuleFile, OnlyAPlainFileOfOurOwnIsWritten) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: this machine cannot make it
  };
  const Case cases[] = {
      {"fifo", [] { return ::mkfifo("kordel.s3m", 0644) == 0; }},
      {"socket",
       [] {
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path is a short fixed array, which the bare relative name fits whatever the length
         // of the temporary directory's path.
         std::strcpy(address.sun_path, "kordel.s3m");
         bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         // Closing the descriptor does not remove the name that bind created, so the socket is
         // still there for the run to meet.
         return bound;
       }},
      {"device", [] { return ::mknod("kordel.s3m", S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"directory", [] { return ::mkdir("kordel.s3m", 0755) == 0; }},
      {"hard link",
       [] {
         // By type a hard link is a regular file; what sets it apart is its link count of 2, so a
         // check of the type alone would let this case through.
         std::ofstream("elsewhere.txt") << "precious";
         return ::link("elsewhere.txt", "kordel.s3m") == 0;
       }},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps one case's kordel.s3m or elsewhere.txt out of the next.
    TempCurrentDirectory dir;
    if (!c.make()) {
      std::printf("  (no %s here: case left out)\n", c.name);
      continue;
    }
    // lstat looks at the name itself without opening it, so it cannot block on the FIFO. Comparing
    // st_mode covers both file type and permissions.
    struct stat before {};
    ::lstat("kordel.s3m", &before);
    EXPECT_EQ(RunShowInChild(), 5) << c.name;
    struct stat after {};
    ASSERT_EQ(::lstat("kordel.s3m", &after), 0) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_size, before.st_size) << c.name;
    // The hard link case alone makes elsewhere.txt; for the others the stream fails to open and
    // the block is skipped.
    if (std::ifstream in("elsewhere.txt"); in) {
      std::string content;
      std::getline(in, content);
      EXPECT_EQ(content, "precious") << c.name;
    }
  }
}

TEST(ModuleFile, ALoadFailureLeavesTheFileOnDisk) {
  TempCurrentDirectory dir;
  // So little DOS memory that the song's patterns and samples do not fit.
  auto run = RunShow({}, "auto", [](pc::CaptureOptions& o) {
    o.setup.conventional_free =
        256 + 48 * 1024 + uint32_t(kModuleImageSize) + 16000 + 220000 + 8000 + 4096;
  });
  EXPECT_EQ(run.code, 0);
  ASSERT_FALSE(run.console.empty());
  EXPECT_EQ(run.console.back(), " Not enough memory for music! PROGRAM HALTED.\a");
  EXPECT_TRUE(dir.Holds("kordel.s3m"));
}

TEST(RemoveModuleFile, ReportsEachFailureAndCarriesOn) {
  TempCurrentDirectory dir;
  testing_support::PoweredMachine machine;
  // 7 is neither result, so the first check proves that the call stored its own answer.
  uint8_t failed = 7;
  RemoveModuleFile("missing.s3m", failed);
  EXPECT_EQ(failed, 1);
  std::ofstream("present.s3m") << "x";
  ::chmod("present.s3m", 0444);
  // A read-only file is still removed, and the success sets failed back to 0 after the earlier 1.
  RemoveModuleFile("present.s3m", failed);
  EXPECT_EQ(failed, 0);
  EXPECT_FALSE(dir.Holds("present.s3m"));
  // The missing file yields one line, from the attribute step, with no second complaint about the
  // delete.
  ASSERT_EQ(machine.backend().ConsoleLines().size(), 1u);
  EXPECT_EQ(machine.backend().ConsoleLines()[0], "Change attribute error: missing.s3m");
}

}  // namespace

/*
 * Runs the memory report on machines with a chosen amount of free memory and compares the console
 * lines it prints, then checks the heap's rounding, its release to a mark and its failure when
 * full. The heap is global and outlives a test, so the heap tests empty it with HeapRelease(0) at
 * both ends.
 */
#include "shell/memory_report.h"

#include <gtest/gtest.h>

#include "tests/support/capture_fixture.h"
#include "pc/inspect.h"
#include "runtime/exit_procs.h"
#include "runtime/heap.h"
#include "runtime/timer.h"

namespace {

TEST(MemoryReport, ReportsTheLargestFreeBlockAndTheFreeEms) {
  struct Case {
    uint32_t free_bytes;
    std::optional<uint16_t> ems;
    const char* memory_line;
    const char* ems_line;
  };
  // An EMS page is 16 KB, so 12 pages print as 192 KB. A machine with no page count set prints 0
  // KB.
  const Case cases[] = {
      {160000, std::nullopt, " Free memory after loading : 160000",
       " Free EMS after loading : 0 KB"},
      {0, uint16_t{12}, " Free memory after loading : 0", " Free EMS after loading : 192 KB"},
  };
  for (const Case& c : cases) {
    pc::CaptureOptions options;
    options.setup.conventional_free = c.free_bytes;  // 10,000 paragraphs in the first case
    options.setup.ems_free_pages = c.ems;
    testing_support::PoweredMachine machine(options);
    WriteMemoryReport();
    ASSERT_EQ(machine.backend().ConsoleLines().size(), 2u);
    EXPECT_EQ(machine.backend().ConsoleLines()[0], c.memory_line);
    EXPECT_EQ(machine.backend().ConsoleLines()[1], c.ems_line);
  }
}

TEST(MemoryReport, AFullRunReportsWhatTheModelLeaves) {
  testing_support::TempCurrentDirectory dir;
  auto run = testing_support::RunShow({}, "none", [](pc::CaptureOptions& o) {
    o.keys.push_back({2.0, pc::kScanEsc, true, 0});
  });
  bool found = false;
  for (const auto& line : run.console)
    if (line.rfind(" Free memory after loading : ", 0) == 0) {
      found = true;
      // The prefix matched above is 29 characters long, so the number starts there.
      long bytes = std::stol(line.substr(29));
      EXPECT_GT(bytes, 100000);
      EXPECT_LT(bytes, 400000);
      // DOS hands out memory in paragraphs of 16 bytes.
      EXPECT_EQ(bytes % 16, 0);
    }
  EXPECT_TRUE(found);
}

TEST(Heap, OverflowIsError203AfterTheTimerIsRestored) {
  testing_support::PoweredMachine machine;
  HeapRelease(0);
  AddExitProc(&RestoreTimer);
  InstallTimer(6);
  // Three 64 KB blocks fit, 196608 bytes in all; the fourth must end the program by throwing
  // ProgramEnd.
  HeapAlloc(65536);
  HeapAlloc(65536);
  HeapAlloc(65536);
  int code = -1;
  try {
    HeapAlloc(65536);
  } catch (const pc::ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 203);
  // The exception is caught here, so the exit procedures have to be run by hand; RestoreTimer is
  // the one that puts the timer back.
  RunExitProcs();
  EXPECT_EQ(TimerInstalled, 0);
  EXPECT_EQ(pc::PitReload(), 65535u);
  EXPECT_NE(TakeRunTimeErrorReport().find("203"), std::string::npos);
  // The three blocks are still held after the failure and must go before the whole limit is free
  // again.
  HeapRelease(0);
  EXPECT_EQ(HeapFree(), kHeapLimit);
}

TEST(Heap, ReleaseToAMarkFreesEverythingAfterIt) {
  HeapRelease(0);
  HeapAlloc(100);
  HeapPosition mark = HeapTop();
  EXPECT_EQ(mark, 104u);  // rounded to 8
  HeapAlloc(64000);
  HeapRelease(mark);
  EXPECT_EQ(HeapTop(), mark);
  HeapRelease(0);
}

}  // namespace

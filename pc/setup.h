// How an emulated PC is equipped when it powers on: what DOS, EMS and the multiplex interrupt
// answer, and faults a test may inject into the DOS layer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pc {

struct MachineSetup {
  // INT 2Fh answers by AX in; an AX not listed comes back unchanged (plain DOS, no hosts).
  std::map<uint16_t, uint16_t> multiplex;
  // Free EMS pages; no value means no EMS driver.
  std::optional<uint16_t> ems_free_pages;
  // Conventional memory free for programs after DOS, in bytes.
  uint32_t conventional_free = 640 * 1024 - 70000;
  // Fault injection: file writes beyond this many bytes in all find the disk full.
  std::optional<uint64_t> disk_space;
  // The folder DOS's files live in; empty: the current directory.
  std::string dos_directory;
};

}  // namespace pc

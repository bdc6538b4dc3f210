// The emulated PC: every service the program takes from DOS, the BIOS and the hardware.
// Shell, graphics library, player and scenes reach the machine only through these calls,
// spoken in the old machine's own terms (ports, interrupt vectors, BIOS video, INT 21h).
// What stands behind them (a window and a wall clock, or a virtual clock and files) is a Backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// ---- Program end ----------------------------------------------------------------------------

// Thrown to end the program from anywhere; `main` catches it, runs the exit handlers and
// returns the code.
struct ProgramEnd {
  int code;
};

// Ends the program with an exit code (DOS function 4Ch).
[[noreturn]] void EndProgram(int code);

// ---- Ports ----------------------------------------------------------------------------------
// Implemented ports: 20h (interrupt controller, end of interrupt), 40h/43h (PIT channel 0),
// 60h (keyboard data: the scan code the controller shows, see KeyEvent), 3C8h/3C9h (DAC
// write index and data).

void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// ---- Interrupts -----------------------------------------------------------------------------
// Only the hooks the program uses: INT 8 (timer) and INT 1Ch (user tick). The machine raises
// INT 8 at the rate programmed into PIT channel 0; the BIOS handler behind the vector advances
// the tick count and invokes INT 1Ch, as on the real machine.

using InterruptHandler = void (*)();
InterruptHandler GetVector(uint8_t number);
void SetVector(uint8_t number, InterruptHandler handler);
// Invokes the handler behind a vector, as INT n or a far call with flags pushed does.
void CallInterrupt(uint8_t number);
// The BIOS tick count at 0040:006Ch, read as one 32-bit load.
uint32_t ReadBiosTicks();

// ---- VGA ------------------------------------------------------------------------------------

constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextLines = 400;  // display lines of the 80x25 text screen

// BIOS video service 00h: set mode 03h or 13h. Mode 13h clears video memory and loads the
// default 256-colour palette; mode 03h clears the text screen and loads the text-mode DAC.
void SetVideoMode(uint8_t mode);
uint8_t VideoMode();
// BIOS video service 01h: cursor start and end scan lines (bit 5 of start hides it).
void SetCursorShape(uint8_t start, uint8_t end);
// BIOS video service 02h: cursor position, 0-based.
void SetCursorPosition(int column, int row);
int CursorColumn();
int CursorRow();

// Segment A000h: the 64000 bytes of mode 13h, with 65536 bytes of storage behind them.
uint8_t* VideoMemory();
// Segment B800h: 80x25 cells of character and attribute bytes.
uint8_t* TextMemory();

// The machine's stand-ins for polling input status port 3DAh:
// returns at the start of the next vertical retrace (never inside one already under way);
void WaitVerticalRetrace();
// returns at the end of the current or next vertical retrace (the first display line begins);
void WaitVerticalRetraceEnd();
// returns at the start of the next horizontal blanking: the beam has finished one more line.
void WaitHorizontalBlank();
// Called by the frame copy to video memory: a copy that no retrace wait preceded counts as a
// wait for the next refresh, so loops that never wait still move the display on.
void NoteFrameCopy();

// ---- Keyboard -------------------------------------------------------------------------------

constexpr uint8_t kScanEsc = 1;
constexpr uint8_t kScanEnter = 28;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanDown = 80;

// INT 16h: a typed key waiting in the BIOS queue (ASCII in the low byte, scan code in the high).
bool BiosKeyWaiting();
uint16_t BiosReadKey();  // waits for a key

// ---- DOS (INT 21h) --------------------------------------------------------------------------
// Files live in the real current directory. Results are DOS error numbers, 0 for success.

constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosFileExists = 80;
constexpr uint16_t kDosDiskFull = 101;  // reported by the run time for a short write

uint16_t DosCreateFile(std::string_view name, uint16_t& handle);  // function 3Ch
// Function 5Bh: as 3Ch, but fails with kDosFileExists when anything of that name is there.
uint16_t DosCreateNewFile(std::string_view name, uint16_t& handle);
uint16_t DosOpenFile(std::string_view name, uint16_t& handle);    // function 3Dh, read only
uint16_t DosWriteFile(uint16_t handle, const void* data, uint16_t count, uint16_t& written);
uint16_t DosReadFile(uint16_t handle, void* data, uint16_t count, uint16_t& read);
uint16_t DosFileSize(uint16_t handle, uint32_t& size);  // function 42h to the end and back
uint16_t DosCloseFile(uint16_t handle);
uint16_t DosSetAttributes(std::string_view name, uint8_t attributes);  // function 43h/01h
uint16_t DosDeleteFile(std::string_view name);                         // function 41h

// Conventional memory, in 16-byte paragraphs (function 48h / 49h). A failed allocation
// reports the largest free block in `largest`.
uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
uint16_t DosFree(uint16_t segment);

// EMS (INT 67h function 42h): free pages, false when no driver answers.
bool EmsFreePages(uint16_t& pages);

// INT 2Fh multiplex: AX in, AX out.
uint16_t Multiplex(uint16_t ax);

// ---- Sound card -----------------------------------------------------------------------------
// The player mixes into the card when the card asks for more (the card's interrupt); the
// machine delivers that interrupt whenever the program touches the machine.

// The card's interrupt: asks for more sound when the card has played some. The handler mixes
// SoundFramesWanted() frames and hands them over with SoundWrite.
using SoundInterruptHandler = void (*)();

enum class SoundOutput : uint8_t {
  Silent,    // nothing heard, paced by the clock
  Default,   // the system's default output
  Numbered,  // one of the outputs listed by SoundOutputName
};

int SoundOutputCount();
std::string SoundOutputName(int index);
// The highest rate the output can play.
uint32_t SoundOutputMaxRate(SoundOutput kind, int index);
// Opens the output; false when it is not there. `rate` and `stereo` come back as granted.
bool OpenSoundOutput(SoundOutput kind, int index, uint32_t& rate, bool& stereo);
void StartSoundOutput(SoundInterruptHandler handler);
// Frames the card can take now; frames are interleaved floats, 1 or 2 channels as opened.
std::size_t SoundFramesWanted();
void SoundWrite(const float* frames, std::size_t count);
void StopSoundOutput();
// Frames heard so far since StartSoundOutput (rendered, on the capture machine).
uint64_t SoundFramesHeard();

// ---- Time -----------------------------------------------------------------------------------

// Emulated seconds since the machine started; used by the machine itself and the capture log.
double Now();
// Lets the machine deliver interrupts and input; called by the machine's own services.
void Service();
// A scene of the show started or ended, at this song position (for the capture log and its
// statistics; the desktop ignores it).
enum class SceneEvent : uint8_t { Started, Ended };
void NoteScene(SceneEvent event, int scene, uint16_t order, uint8_t row);

}  // namespace pc

// The scripted answer to the sound menu, as a user at the keyboard would give it: Enter at
// once (auto), or Down held until the wanted label shows at the bottom right, then Enter
// (none, manual); for manual the player's dialogue then gets output 1, the capture card.
#pragma once

#include <string>

#include "hosts/capture/capture_machine.h"

namespace pc {

class MenuScript {
 public:
  // `sound` is "auto", "manual" or "none"; nothing is pressed before `after` seconds.
  // `answer` is the digit typed in the player's dialogue for manual, or '\x1b' for Esc.
  MenuScript(std::string sound, double after, char answer = '1')
      : sound_(std::move(sound)), after_(after), answer_(answer) {}
  // Call from CaptureOptions::on_poll.
  void Poll(CaptureBackend& backend, double now);

 private:
  enum class Stage { Waiting, Holding, Done };
  std::string sound_;
  double after_;
  char answer_;
  Stage stage_ = Stage::Waiting;
};

}  // namespace pc

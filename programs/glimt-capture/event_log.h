// The capture's event log as JSON Lines: one object a line, "t" and "refresh" first, then the
// event and its fields ("console" with its text, "scene-start" / "scene-end" with the scene and
// the song position, "exit" with the code).
#pragma once

#include <string>

#include "hosts/capture/capture_machine.h"

std::string EventJson(const pc::CaptureEvent& event);

// Screenshots of the desktop's window: the refresh on screen as the capture writes its frames,
// and beside it the picture as the window shows it, in the glimt folder of the user's
// pictures folder (pictures_folder.h), named by date and time, never overwriting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/compose.h"

namespace desktop {

// Writes both files; `saved` gets the first file's name and `folder` theirs as a person reads it
// (~/Pictures/glimt). False with a reason in `error`.
bool SaveScreenshot(const pc::Picture& picture, const std::vector<uint32_t>& shown, int shown_width,
                    int shown_height, std::string& saved, std::string& folder, std::string& error);

}  // namespace desktop

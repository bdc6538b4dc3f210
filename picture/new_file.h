// New files made safely beside the name they are to take: the temporary is created
// exclusively under a random name, so neither a link nor a file planted there is ever written
// through, and it is moved into place only when whole. The PNG writer, the desktop's
// screenshots and the capture tool's outputs all make their files this way; what they name
// the temporary and how they move it into place is theirs.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// Letters in the random part of a temporary's name.
constexpr int kRandomNameLetters = 6;

// Creates the file `stem` + random letters + `suffix` for writing (mode 0666 less the umask),
// exclusively and never through a link, trying other letters while the name is taken.
// Returns its descriptor (closed on exec) with the name in `created`, or -1 with errno set.
int CreateNewFile(const std::string& stem, const std::string& suffix, std::string& created);

// kRandomNameLetters letters and digits at random: the part of a new name no other run holds.
std::string RandomNameLetters();
// True when `letters` could be the random part of a name CreateNewFile made.
bool IsRandomNamePart(std::string_view letters);

}  // namespace pc

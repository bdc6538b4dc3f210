// The user's pictures folder as the desktop names it, where screenshots go: XDG_PICTURES_DIR,
// else the XDG_PICTURES_DIR line of user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config),
// else ~/Pictures. The XDG variables count only when they hold absolute paths. Only finds the
// name; making the folder is the caller's business.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace desktop {

// Looks up an environment variable: nullptr when it is not set (std::getenv in the program).
using EnvironmentLookup = std::function<const char*(const char*)>;

// The pictures folder, or an empty path with the reason in `error` (neither the variable nor
// HOME is set).
std::filesystem::path PicturesFolder(const EnvironmentLookup& environment, std::string& error);

// The folder as a person reads it: under HOME written as ~/...
std::string FolderForPeople(const std::filesystem::path& folder,
                            const EnvironmentLookup& environment);

}  // namespace desktop

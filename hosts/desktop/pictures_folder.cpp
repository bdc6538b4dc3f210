#include "hosts/desktop/pictures_folder.h"

#include <fstream>
#include <optional>

namespace desktop {
namespace {

const char* Set(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value && *value ? value : nullptr;
}

// The XDG variables name folders by absolute paths; any other value is taken as not set, as
// the XDG rules ask, so that no folder is made under the working directory.
const char* SetAbsolute(const EnvironmentLookup& environment, const char* name) {
  const char* value = Set(environment, name);
  return value && *value == '/' ? value : nullptr;
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file, as xdg-user-dirs writes it:
// XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path, in double quotes, with backslash
// escapes. Other forms are not the tool's and are passed over.
std::optional<std::filesystem::path> UserDirsEntry(const std::filesystem::path& file,
                                                   const std::filesystem::path& home) {
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=";
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string rest = line.substr(start + key.size());
    if (rest.size() < 2 || rest.front() != '"') continue;
    std::string value;
    bool closed = false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) {
        value += rest[++i];
      } else if (rest[i] == '"') {
        closed = true;
        break;
      } else {
        value += rest[i];
      }
    }
    if (!closed) continue;
    // The last valid line wins, as when the shell reads the file.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      found = home / value.substr(value.size() > 5 ? 6 : 5);
    } else if (!value.empty() && value.front() == '/') {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

}  // namespace

std::filesystem::path PicturesFolder(const EnvironmentLookup& environment, std::string& error) {
  if (const char* pictures = SetAbsolute(environment, "XDG_PICTURES_DIR")) return pictures;
  const char* home = Set(environment, "HOME");
  if (!home) {
    error = "no pictures folder (neither XDG_PICTURES_DIR nor HOME is set)";
    return {};
  }
  const char* config = SetAbsolute(environment, "XDG_CONFIG_HOME");
  const std::filesystem::path config_dir =
      config ? std::filesystem::path(config) : std::filesystem::path(home) / ".config";
  if (auto entry = UserDirsEntry(config_dir / "user-dirs.dirs", home)) return *entry;
  return std::filesystem::path(home) / "Pictures";
}

std::string FolderForPeople(const std::filesystem::path& folder,
                            const EnvironmentLookup& environment) {
  const char* home = Set(environment, "HOME");
  if (!home) return folder.string();
  const std::filesystem::path relative = folder.lexically_relative(home);
  if (relative.empty() || *relative.begin() == "..") return folder.string();
  if (relative == ".") return "~";
  return "~/" + relative.string();
}

}  // namespace desktop

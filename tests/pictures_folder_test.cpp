// Where screenshots go: the variable, else the desktop's user-dirs.dirs, else ~/Pictures; and
// the folder as the window title names it.
#include "hosts/desktop/pictures_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/capture_fixture.h"

namespace {

namespace fs = std::filesystem;

// One row of the table. The "$T" marker is expanded in the environment values and in the expected
// path, but the user-dirs text is written as it stands. A null user_dirs means that neither the
// file nor its config folder is created.
struct Case {
  const char* name;
  std::map<std::string, std::string> environment;  // "$T" stands for the test's directory
  const char* user_dirs;                           // written to $T/config/user-dirs.dirs
  const char* expected;                            // "" for none
};

TEST(PicturesFolder, TheVariableThenUserDirsThenPictures) {
  const Case cases[] = {
      {"the variable wins", {{"XDG_PICTURES_DIR", "/srv/shots"}, {"HOME", "$T/home"},
                             {"XDG_CONFIG_HOME", "$T/config"}},
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/shots"},
      {"user-dirs under HOME", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "$T/config"}},
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "$T/home/Bilder"},
      {"an absolute entry", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "$T/config"}},
       "XDG_PICTURES_DIR=\"/media/photos\"\n", "/media/photos"},
      {"escapes and the last line", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "$T/config"}},
       "XDG_PICTURES_DIR=\"$HOME/old\"\n  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n",
       "$T/home/My \"Pics\""},
      {"forms that are not the tool's", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "$T/config"}},
       "XDG_PICTURES_DIR=relative/dir\nXDG_PICTURES_DIR=\"relative\"\n"
       "#XDG_PICTURES_DIR=\"/commented\"\nXDG_PICTURES_DIR=\"$HOME/unclosed\n",
       "$T/home/Pictures"},
      {"no user-dirs file", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "$T/config"}}, nullptr,
       "$T/home/Pictures"},
      {"an empty variable is not set", {{"XDG_PICTURES_DIR", ""}, {"HOME", "$T/home"},
                                        {"XDG_CONFIG_HOME", "$T/config"}},
       nullptr, "$T/home/Pictures"},
      {"a relative variable is not set", {{"XDG_PICTURES_DIR", "relpics"}, {"HOME", "$T/home"},
                                          {"XDG_CONFIG_HOME", "$T/config"}},
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "$T/home/Bilder"},
      {"a blank variable is not set", {{"XDG_PICTURES_DIR", " "}, {"HOME", "$T/home"}}, nullptr,
       "$T/home/Pictures"},
      {"a relative config folder is not set", {{"HOME", "$T/home"}, {"XDG_CONFIG_HOME", "config"}},
       "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "$T/home/Pictures"},
      {"neither the variable nor HOME", {}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each row, so a user-dirs file from one row can't answer for the next.
    // It is also the current directory, so in the row with the relative config folder, "config"
    // would lead to the file just written; expecting Pictures there shows that the value is
    // ignored, not merely that nothing was found.
    testing_support::TempCurrentDirectory dir;
    const std::string t = dir.path().string();
    const auto expand = [&](std::string text) {
      // With t = /tmp/x, "$T/home" becomes "/tmp/x/home". The search restarts at the front after
      // each replacement, so it ends only because the directory's own path holds no "$T".
      for (std::size_t at; (at = text.find("$T")) != std::string::npos;) text.replace(at, 2, t);
      return text;
    };
    // Must outlive the PicturesFolder call, since the lookup below hands out pointers into these
    // strings.
    std::map<std::string, std::string> environment;
    for (const auto& [key, value] : c.environment) environment[key] = expand(value);
    if (c.user_dirs) {
      fs::create_directories(dir.path() / "config");
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the folder is looked up.
      std::ofstream(dir.path() / "config" / "user-dirs.dirs") << c.user_dirs;
    }
    std::string error;
    const fs::path found = desktop::PicturesFolder(
        [&](const char* name) -> const char* {
          const auto it = environment.find(name);
          // Null for a missing name but "" for one set to nothing, which keeps the empty-variable
          // row distinct from the rows without the variable.
          return it == environment.end() ? nullptr : it->second.c_str();
        },
        error);
    EXPECT_EQ(found, fs::path(expand(c.expected)));
    // An error message must appear exactly when no folder is expected, so a fallback to Pictures
    // counts as success.
    EXPECT_EQ(error.empty(), *c.expected != '\0') << error;
  }
}

TEST(PicturesFolder, ConfigDefaultsToDotConfigUnderHome) {
  testing_support::TempCurrentDirectory dir;
  const std::string home = dir.path().string();
  fs::create_directories(dir.path() / ".config");
  std::ofstream(dir.path() / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  std::string error;
  const auto environment = [&](const char* name) -> const char* {
    // With only HOME answered, the file can be found only through the .config default.
    return std::string(name) == "HOME" ? home.c_str() : nullptr;
  };
  EXPECT_EQ(desktop::PicturesFolder(environment, error), dir.path() / "Fotos");
  // The glimt folder is never created: the name is shortened from the path alone.
  EXPECT_EQ(desktop::FolderForPeople(dir.path() / "Fotos" / "glimt", environment), "~/Fotos/glimt");
  // Home itself becomes a bare "~" with no slash after it.
  EXPECT_EQ(desktop::FolderForPeople(dir.path(), environment), "~");
  EXPECT_EQ(desktop::FolderForPeople("/srv/shots/glimt", environment), "/srv/shots/glimt");
}

}  // namespace

// Screenshots into the pictures folder: written under a temporary name made new, so a link
// planted where a temporary would go (the names an earlier writer used: the process number
// with .tmp, and .tmp.part) is never written through, and nothing is left beside the files.
#include "hosts/desktop/screenshots.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "tests/support/capture_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Screenshots, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  testing_support::TempCurrentDirectory dir;
  const fs::path pictures = dir.path() / "pictures";
  const fs::path folder = pictures / "glimt";
  fs::create_directories(folder);
  const fs::path victim = dir.path() / "precious.txt";
  std::ofstream(victim) << "the user's own file";
  const std::string pid = std::to_string(getpid());
  const std::vector<std::string> planted = {".glimt-" + pid + ".tmp",
                                            ".glimt-" + pid + ".tmp.part"};
  for (const std::string& name : planted) fs::create_symlink(victim, folder / name);

  const char* old_pictures = getenv("XDG_PICTURES_DIR");
  const std::string saved_variable = old_pictures ? old_pictures : "";
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  pc::Picture picture;
  picture.mode = pc::kGraphicsMode;
  for (std::size_t i = 0; i < picture.graphics.size(); ++i) picture.graphics[i] = uint8_t(i);
  const std::vector<uint32_t> shown(4 * 3, 0x00336699);
  std::string saved, shown_folder, error;
  const bool ok = desktop::SaveScreenshot(picture, shown, 4, 3, saved, shown_folder, error);
  if (old_pictures) setenv("XDG_PICTURES_DIR", saved_variable.c_str(), 1);
  else unsetenv("XDG_PICTURES_DIR");

  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(Contents(victim) == "the user's own file") << "the link's target was written";
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = planted;
  expected.push_back(saved);
  expected.push_back(saved.substr(0, saved.size() - 4) + "-4x3.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected) << "the two pictures, and no temporary left beside them";
  EXPECT_EQ(Contents(folder / saved).substr(1, 3), "PNG");
}

}  // namespace

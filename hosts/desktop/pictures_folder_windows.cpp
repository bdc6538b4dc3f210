// Windows: the user's Pictures folder as the shell knows it (moved, redirected or named in the
// user's language), from SHGetKnownFolderPath. The environment plays no part.
#include "hosts/desktop/pictures_folder.h"

#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

#include "pc/wide_names.h"

namespace desktop {

std::filesystem::path PicturesFolder(const EnvironmentLookup&, std::string& error) {
  PWSTR found = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &found);
  std::filesystem::path folder;
  if (SUCCEEDED(result) && found) folder = std::filesystem::path(found);
  CoTaskMemFree(found);
  if (folder.empty()) error = "no Pictures folder (the shell does not name one for this user)";
  return folder;
}

std::string FolderForPeople(const std::filesystem::path& folder, const EnvironmentLookup&) {
  return pc::Utf8FromWide(folder.native());
}

}  // namespace desktop

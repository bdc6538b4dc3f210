// The folder's lock on Windows: a named mutex for the folder's identity (its volume and file
// index, whatever name it is reached by). The first run to make it holds the lock; Windows
// closes it with the process, so a killed run leaves none behind. The folder itself stays
// open to every reader and writer.
#include "programs/glimt-capture/folder_lock.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/wide_names.h"

FolderLock::~FolderLock() {
  if (mutex_) CloseHandle(mutex_);
}

bool FolderLock::Take(const std::string& option, const std::string& dir, std::string& error) {
  const HANDLE folder = CreateFileW(pc::WideFromUtf8(dir).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    error = option + ": cannot open " + dir + ": " +
            std::strerror(pc::ErrnoFromWindows(GetLastError()));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(folder, &info);
  const DWORD info_error = GetLastError();
  CloseHandle(folder);
  if (!known) {
    error =
        option + ": cannot lock " + dir + ": " + std::strerror(pc::ErrnoFromWindows(info_error));
    return false;
  }
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\glimt-capture-%08lx-%08lx%08lx",
                info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) {
    error = option + ": cannot lock " + dir + ": " +
            std::strerror(pc::ErrnoFromWindows(GetLastError()));
    return false;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    error = option + " " + dir + " is being written by another capture: give another folder";
    return false;
  }
  if (mutex_) CloseHandle(mutex_);
  mutex_ = mutex;
  return true;
}

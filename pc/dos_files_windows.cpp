// The emulated DOS's files on Windows: plain names in the real current directory (or the
// machine's own folder) through the wide-character API, with the read-only attribute as the
// file's own. As on other systems, only our own plain file is written: never through a link
// (a symbolic link or junction is not followed) and never a file with a second name (a hard
// link would have us overwrite another). A file open for writing is shared for reading only,
// so another program cannot write it meanwhile. The handles become C run-time descriptors, so
// reading, writing and closing are dos.cpp's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "pc/machine_state.h"
#include "pc/wide_names.h"

namespace pc {
using detail::State;

namespace {

uint16_t ErrorFromWindows(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return kDosPathNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kDosFileExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kDosDiskFull;
    default: return kDosAccessDenied;
  }
}

// DOS names here are plain names in the current directory: no folder, no drive, no stream.
bool PlainName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos && name != "." &&
         name != "..";
}

// Where a DOS name lies on the host: in the machine's own folder when it has one.
std::string HostPath(std::string_view name) {
  const std::string& dir = State().setup.dos_directory;
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

// A regular file on a disk with only this one name, and not a link of any kind.
bool OurOwnFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         info.nNumberOfLinks == 1;
}

// The handle as a descriptor of the C run time, in the emulated PC's table of open files.
uint16_t Keep(HANDLE file, bool writable, uint16_t& handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                 (writable ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return kDosAccessDenied;
  }
  auto& s = State();
  handle = s.next_handle++;
  s.files[handle] = {fd, writable};
  return 0;
}

HANDLE Open(std::string_view name, DWORD access, DWORD disposition) {
  return CreateFileW(WideFromUtf8(HostPath(name)).c_str(), access, FILE_SHARE_READ, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

uint16_t DosCreateFile(std::string_view name, uint16_t& handle) {
  if (!PlainName(name)) return kDosPathNotFound;
  // Opened (or made) without truncating: what was opened is checked first. A read-only file
  // refuses the write access itself.
  HANDLE file = Open(name, GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  if (!OurOwnFile(file) || !SetEndOfFile(file)) {
    CloseHandle(file);
    return kDosAccessDenied;
  }
  return Keep(file, true, handle);
}

uint16_t DosCreateNewFile(std::string_view name, uint16_t& handle) {
  if (!PlainName(name)) return kDosPathNotFound;
  // Exclusive: a link or a file of that name is there already, and stays as it is.
  HANDLE file = Open(name, GENERIC_WRITE, CREATE_NEW);
  if (file == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  return Keep(file, true, handle);
}

uint16_t DosOpenFile(std::string_view name, uint16_t& handle) {
  if (!PlainName(name)) return kDosPathNotFound;
  HANDLE file = CreateFileW(WideFromUtf8(HostPath(name)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrorFromWindows(GetLastError());
  if (GetFileType(file) != FILE_TYPE_DISK) {  // a pipe or a device would wait or never end
    CloseHandle(file);
    return kDosAccessDenied;
  }
  return Keep(file, false, handle);
}

uint16_t DosSetAttributes(std::string_view name, uint8_t attributes) {
  if (!PlainName(name)) return kDosPathNotFound;
  const std::wstring path = WideFromUtf8(HostPath(name));
  DWORD now = GetFileAttributesW(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return ErrorFromWindows(GetLastError());
  if (now & FILE_ATTRIBUTE_REPARSE_POINT) return kDosAccessDenied;
  const DWORD read_only = FILE_ATTRIBUTE_READONLY;
  now = (attributes & 1) ? (now | read_only) : (now & ~read_only);
  if (!SetFileAttributesW(path.c_str(), now)) return ErrorFromWindows(GetLastError());
  return 0;
}

uint16_t DosDeleteFile(std::string_view name) {
  if (!PlainName(name)) return kDosPathNotFound;
  const std::wstring path = WideFromUtf8(HostPath(name));
  const DWORD now = GetFileAttributesW(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return ErrorFromWindows(GetLastError());
  if (now & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return kDosAccessDenied;
  if (!DeleteFileW(path.c_str())) return ErrorFromWindows(GetLastError());
  return 0;
}

}  // namespace pc

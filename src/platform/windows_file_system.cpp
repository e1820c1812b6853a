// Windows: the platform's files on the Windows API with UTF-16 paths, and a lock file for the
// export directory.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/windows_platform.h"
#include "platform/windows_text.h"

namespace punchvane {

namespace {

// The file in the export directory whose open handle is the directory's lock. It is deleted when
// the last handle to it closes, so a lock never outlives its holder.
constexpr wchar_t kLockFileName[] = L"punchvane.lock";

std::wstring lockFilePath(const std::string& dir) {
  std::wstring path = widePath(dir);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + kLockFileName;
}

class WindowsReadableFile : public ReadableFile {
 public:
  explicit WindowsReadableFile(HANDLE handle) : handle_(handle) {}

  SystemError read(char* buffer, size_t size, size_t& got) override {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::ReadFile(handle_.get(), buffer, want, &n, nullptr)) {
      got = 0;
      return lastError();
    }
    got = n;
    return kNoError;
  }

  std::optional<uint64_t> sizeHint() override {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle_.get(), &size) && size.QuadPart > 0) {
      return static_cast<uint64_t>(size.QuadPart);
    }
    return std::nullopt;
  }

 private:
  Handle handle_;
};

class WindowsWritableFile : public WritableFile {
 public:
  explicit WindowsWritableFile(HANDLE handle) : handle_(handle) {}

  SystemError append(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle_.get(), bytes.data(), want, &n, nullptr)) return lastError();
      if (n == 0) return ERROR_WRITE_FAULT;
      bytes.remove_prefix(n);
    }
    return kNoError;
  }

  SystemError sync() override { return ::FlushFileBuffers(handle_.get()) ? kNoError : lastError(); }

  SystemError close() override { return handle_.reset() ? kNoError : lastError(); }

 private:
  Handle handle_;
};

// The base name of the running program without ".exe": "punchvaned".
std::string programName() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring name(buffer, n);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) {
    name.resize(name.size() - 4);
  }
  return utf8FromWide(name);
}

// The lock file, opened for writing without sharing writes: a second exporter's open fails with
// a sharing violation while the first holds it. Holders write who they are into it.
class WindowsDirectoryLock : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(std::wstring path) : path_(std::move(path)) {}

  Attempt tryLock() override {
    if (held_ != nullptr) return Attempt::Taken;
    const HANDLE handle =
        ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // A lock file being deleted by its last holder refuses opens for a moment, as a held one
      // does.
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
          (error == ERROR_ACCESS_DENIED &&
           ::GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES)) {
        return Attempt::Busy;
      }
      // A directory we may not write to: the server lock alone keeps exporters apart there.
      return Attempt::Unavailable;
    }
    held_ = std::make_unique<Handle>(handle);
    const std::string holder = programName() + ", pid " + std::to_string(::GetCurrentProcessId()) +
                               ", on host " + computerName();
    DWORD written = 0;
    ::SetEndOfFile(handle);
    ::WriteFile(handle, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
    return Attempt::Taken;
  }

 private:
  std::wstring path_;
  std::unique_ptr<Handle> held_;  // the lock, while this process holds it
};

}  // namespace

// The system's own text in UTF-8, without the line end and the full stop that end it: the
// callers put the text into sentences of their own.
std::string WindowsPlatform::errorText(SystemError error) { return systemErrorText(error); }

std::unique_ptr<ReadableFile> WindowsPlatform::openForReading(const std::string& path,
                                                              SystemError& error) {
  const HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return nullptr;
  }
  error = kNoError;
  return std::make_unique<WindowsReadableFile>(handle);
}

// Permissions and owners come from the directory's access list on Windows: `mode` has nothing
// to add.
std::unique_ptr<WritableFile> WindowsPlatform::createNewFile(const std::string& path,
                                                             const NewFileMode&,
                                                             SystemError& error) {
  // CREATE_NEW makes sure we never write into somebody else's file. Readers may look while it
  // is written; renaming it needs delete sharing.
  const HANDLE handle =
      ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastError();
    return nullptr;
  }
  error = kNoError;
  return std::make_unique<WindowsWritableFile>(handle);
}

bool WindowsPlatform::alreadyExists(SystemError error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

SystemError WindowsPlatform::renameFile(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? kNoError
             : lastError();
}

SystemError WindowsPlatform::renameWithoutReplacing(const std::string& from,
                                                    const std::string& to) {
  return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? kNoError
             : lastError();
}

SystemError WindowsPlatform::linkFile(const std::string& from, const std::string& to) {
  return ::CreateHardLinkW(widePath(to).c_str(), widePath(from).c_str(), nullptr) ? kNoError
                                                                                  : lastError();
}

SystemError WindowsPlatform::deleteFile(const std::string& path) {
  if (::DeleteFileW(widePath(path).c_str())) return kNoError;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kNoError;
  return static_cast<SystemError>(error);
}

// MOVEFILE_WRITE_THROUGH has brought the rename to the disk already.
SystemError WindowsPlatform::syncDirectory(const std::string&) { return kNoError; }

bool WindowsPlatform::fileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> WindowsPlatform::fileIdentity(const std::string& path) {
  // Opened for no access at all, so that no reader or writer is kept out meanwhile.
  const HANDLE file = ::CreateFileW(widePath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  if (!got || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  const auto join = [](DWORD high, DWORD low) {
    return std::to_string((static_cast<uint64_t>(high) << 32) | low);
  };
  return join(info.nFileSizeHigh, info.nFileSizeLow) + " " +
         join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) + " " +
         std::to_string(info.dwVolumeSerialNumber) + " " +
         join(info.nFileIndexHigh, info.nFileIndexLow);
}

// Who may read a file is the business of its access list, which this check does not read.
// Whether a folder may be written is the ACL's and the token's to say, and only creating a
// file tells for sure; a read-only attribute on a folder means nothing to writes into it.
Platform::DirectoryAccess WindowsPlatform::directoryAccess(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? DirectoryAccess::Missing
               : DirectoryAccess::Present;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DirectoryAccess::NotADirectory;
  return DirectoryAccess::Present;
}

std::vector<std::string> WindowsPlatform::listDirectory(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = widePath(dir);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(utf8FromWide(entry.cFileName));
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

std::unique_ptr<DirectoryLock> WindowsPlatform::directoryLock(const std::string& dir) {
  const DWORD attributes = ::GetFileAttributesW(widePath(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return nullptr;
  }
  return std::make_unique<WindowsDirectoryLock>(lockFilePath(dir));
}

std::string WindowsPlatform::directoryLockHolder(const std::string& dir) {
  Handle file(::CreateFileW(lockFilePath(dir).c_str(), GENERIC_READ, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {};
  char buffer[512];
  DWORD n = 0;
  if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return {};
  return std::string(buffer, n);
}

}  // namespace punchvane

// The platform on Windows: the Windows API with UTF-16 paths, a lock file for the export
// directory, Winsock for the connection's checks.
#include <io.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "platform/windows_locale.h"
#include "platform/windows_text.h"

namespace punchvane {

namespace {

// The file in the export directory whose open handle is the directory's lock. It is deleted when
// the last handle to it closes, so a lock never outlives its holder.
constexpr wchar_t kLockFileName[] = L"punchvane.lock";

SystemError lastError() { return static_cast<SystemError>(::GetLastError()); }

// A path of the program's bytes: UTF-8, as the platform gives names back; bytes that are no UTF-8
// are read in the ANSI code page, as Konfig.ini (Windows-1252) and the command line give them.
std::wstring widePath(const std::string& path) {
  if (path.empty()) return L".";
  return programTextToUtf16(path);
}

std::wstring lockFilePath(const std::string& dir) {
  std::wstring path = widePath(dir);
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + kLockFileName;
}

// An open handle, closed when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes the handle; false when closing failed.
  bool reset() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || handle == nullptr || ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Reads are shared with writers and renamers, as POSIX would have it; a program that holds the
// file without sharing it makes the open fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

std::string computerName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return {};
  return std::string(name, size);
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

void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// "%d" and the like for the pieces of a Windows date or time picture ("dd.MM.yyyy", "HH:mm:ss"):
// each run of one letter becomes one conversion; quoted text and other characters stay as they
// are.
std::string strftimeFromPicture(const std::string& picture) {
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      const size_t end = picture.find('\'', i + 1);
      const std::string literal =
          picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      for (const char l : literal) out += l == '%' ? std::string("%%") : std::string(1, l);
      i = end == std::string::npos ? picture.size() : end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    i += run;
    const bool one = run == 1;
    switch (c) {
      case 'd':
        out += run >= 4 ? "%A" : run == 3 ? "%a" : one ? "%-d" : "%d";
        break;
      case 'M':
        out += run >= 4 ? "%B" : run == 3 ? "%b" : one ? "%-m" : "%m";
        break;
      case 'y':
        out += run >= 3 ? "%Y" : "%y";
        break;
      case 'g':  // the era: none in the Gregorian calendar
        break;
      case 'H':
        out += one ? "%-H" : "%H";
        break;
      case 'h':
        out += one ? "%-I" : "%I";
        break;
      case 'm':
        out += one ? "%-M" : "%M";
        break;
      case 's':
        out += one ? "%-S" : "%S";
        break;
      case 't':
        out += "%p";
        break;
      case '%':
        out.append(run * 2, '%');
        break;
      default:
        out.append(run, c);
        break;
    }
  }
  return out;
}

std::string localeInfo(LCTYPE type) {
  char buffer[128] = {};
  const int n = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n - 1));
}

class WindowsPlatform : public Platform {
 public:
  // The system's own text in UTF-8, without the line end and the full stop that end it: the
  // callers put the text into sentences of their own.
  std::string errorText(SystemError error) override {
    std::string text = systemMessage(static_cast<DWORD>(error));
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text.empty()) text = "Unknown error " + std::to_string(error);
    return text;
  }

  std::unique_ptr<ReadableFile> openForReading(const std::string& path,
                                               SystemError& error) override {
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
  std::unique_ptr<WritableFile> createNewFile(const std::string& path, const NewFileMode&,
                                              SystemError& error) override {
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

  bool alreadyExists(SystemError error) override {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  }

  SystemError renameFile(const std::string& from, const std::string& to) override {
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? kNoError
               : lastError();
  }

  SystemError renameWithoutReplacing(const std::string& from, const std::string& to) override {
    return ::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)
               ? kNoError
               : lastError();
  }

  SystemError linkFile(const std::string& from, const std::string& to) override {
    return ::CreateHardLinkW(widePath(to).c_str(), widePath(from).c_str(), nullptr) ? kNoError
                                                                                    : lastError();
  }

  SystemError deleteFile(const std::string& path) override {
    if (::DeleteFileW(widePath(path).c_str())) return kNoError;
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kNoError;
    return static_cast<SystemError>(error);
  }

  // MOVEFILE_WRITE_THROUGH has brought the rename to the disk already.
  SystemError syncDirectory(const std::string&) override { return kNoError; }

  bool fileExists(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<std::string> fileIdentity(const std::string& path) override {
    // Opened for no access at all, so that no reader or writer is kept out meanwhile.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

  std::vector<std::string> listDirectory(const std::string& dir) override {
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

  std::unique_ptr<DirectoryLock> directoryLock(const std::string& dir) override {
    const DWORD attributes = ::GetFileAttributesW(widePath(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return nullptr;
    }
    return std::make_unique<WindowsDirectoryLock>(lockFilePath(dir));
  }

  std::string directoryLockHolder(const std::string& dir) override {
    Handle file(::CreateFileW(lockFilePath(dir).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return {};
    char buffer[512];
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return {};
    return std::string(buffer, n);
  }

  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }

  std::tm localTime(std::time_t seconds) override {
    std::tm local{};
    ::localtime_s(&local, &seconds);
    return local;
  }

  std::chrono::steady_clock::time_point steadyNow() override {
    return std::chrono::steady_clock::now();
  }

  void sleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }

  std::unique_ptr<Collation> openCollation(const std::string& icuLocale) override {
    return openWindowsCollation(icuLocale);
  }

  ZoneOpening openZoneCalendar(const std::string& zoneName) override {
    return openWindowsZoneCalendar(zoneName);
  }

  // The user's locale's short date and time pictures; Windows has no separate 12-hour time, so
  // that is the time on the 12-hour clock.
  std::optional<TimeFormats> localeTimeFormats() override {
    const std::string date = localeInfo(LOCALE_SSHORTDATE);
    const std::string time = localeInfo(LOCALE_STIMEFORMAT);
    if (date.empty() || time.empty()) return std::nullopt;
    TimeFormats formats{strftimeFromPicture(date), strftimeFromPicture(time), {}};
    formats.twelveHourTime = formats.time;
    for (const char* hour : {"%-H", "%H"}) {
      const size_t at = formats.twelveHourTime.find(hour);
      if (at == std::string::npos) continue;
      formats.twelveHourTime.replace(at + std::char_traits<char>::length(hour) - 1, 1, "I");
      formats.twelveHourTime += " %p";
      break;
    }
    return formats;
  }

  SystemError checkReadable(const std::string& path) override {
    Handle file(::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() ? kNoError : lastError();
  }

  // Who may read a file is the business of its access list, which this check does not read.
  // Whether a folder may be written is the ACL's and the token's to say, and only creating a
  // file tells for sure; a read-only attribute on a folder means nothing to writes into it.
  DirectoryAccess directoryAccess(const std::string& path) override {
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

  std::optional<bool> othersMayRead(const std::string&) override { return std::nullopt; }

  SystemError readSecretLine(const std::string& path, std::string& line) override {
    Handle file(::CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return lastError();
    line.clear();
    char buffer[256];
    SystemError error = kNoError;
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) error = lastError();
      if (error != kNoError || got == 0) break;
      const char* end = std::find(buffer, buffer + got, '\n');
      line.append(buffer, static_cast<size_t>(end - buffer));
      if (end != buffer + got) break;
    }
    ::SecureZeroMemory(buffer, sizeof buffer);
    return error;
  }

  AddressKind addressKind(const std::string& text) override {
    startWinsock();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
      return (ntohl(v4.s_addr) >> 24) == 127 ? AddressKind::Loopback : AddressKind::Other;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
      if (IN6_IS_ADDR_LOOPBACK(&v6)) return AddressKind::Loopback;
      return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127 ? AddressKind::Loopback
                                                                : AddressKind::Other;
    }
    return AddressKind::NotAnAddress;
  }

  std::string tcpConnectFailure(const std::string& host, const std::string& service) override {
    startWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses) != 0) return {};
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(addresses, &::freeaddrinfo);
    const SOCKET socket =
        ::socket(addresses->ai_family, addresses->ai_socktype, addresses->ai_protocol);
    if (socket == INVALID_SOCKET) return errorText(::WSAGetLastError());
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    int error = 0;
    if (::connect(socket, addresses->ai_addr, static_cast<int>(addresses->ai_addrlen)) != 0) {
      error = ::WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        WSAPOLLFD wait{socket, POLLOUT, 0};
        int length = sizeof error;
        const int ready = ::WSAPoll(&wait, 1, 5000);
        if (ready == 0) {
          error = WSAETIMEDOUT;
        } else if (ready < 0) {
          error = ::WSAGetLastError();
        } else if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                &length) != 0) {
          error = ::WSAGetLastError();
        }
      }
    }
    ::closesocket(socket);
    return error == 0 ? std::string() : errorText(error);
  }

  std::string resolverErrorText(int code) override { return errorText(code); }

  std::string executablePath() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return {};
      if (n < buffer.size()) return utf8FromWide(std::wstring_view(buffer.data(), n));
      buffer.resize(buffer.size() * 2);
    }
  }

  int64_t processId() override { return ::GetCurrentProcessId(); }

  bool processRunning(int64_t pid) override {
    Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid)));
    if (!process.valid()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
  }

  std::string hostName() override { return computerName(); }

  int standardErrorStream() override { return 2; }

  // The volume's serial number and the file's index: what tells two files apart on Windows.
  std::optional<std::pair<uint64_t, uint64_t>> streamIdentity(int stream) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) {
      return std::nullopt;
    }
    return std::make_pair(static_cast<uint64_t>(info.dwVolumeSerialNumber),
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
  }

  // Straight to the handle: the C library's text mode would turn each LF into CR LF.
  void writeToStream(int stream, std::string_view bytes) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
    if (handle == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle, bytes.data(), want, &n, nullptr) || n == 0) return;
      bytes.remove_prefix(n);
    }
  }
};

}  // namespace

Platform& systemPlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace punchvane

// Windows: the system's platform (windows_platform.h) with its clock, its locale (the user's, for
// the line order and the formats; Windows' zones) and its process.
#include "platform/windows_platform.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <thread>

#include "platform/windows_locale.h"
#include "platform/windows_text.h"

namespace punchvane {

namespace {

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

}  // namespace

std::chrono::system_clock::time_point WindowsPlatform::now() {
  return std::chrono::system_clock::now();
}

std::tm WindowsPlatform::localTime(std::time_t seconds) {
  std::tm local{};
  ::localtime_s(&local, &seconds);
  return local;
}

std::chrono::steady_clock::time_point WindowsPlatform::steadyNow() {
  return std::chrono::steady_clock::now();
}

void WindowsPlatform::sleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::unique_ptr<Collation> WindowsPlatform::openCollation(const std::string& icuLocale) {
  return openWindowsCollation(icuLocale);
}

ZoneOpening WindowsPlatform::openZoneCalendar(const std::string& zoneName) {
  return openWindowsZoneCalendar(zoneName);
}

// The user's locale's short date and time pictures; Windows has no separate 12-hour time, so
// that is the time on the 12-hour clock.
std::optional<Platform::TimeFormats> WindowsPlatform::localeTimeFormats() {
  const std::string date = localeInfo(LOCALE_SSHORTDATE);
  const std::string time = localeInfo(LOCALE_STIMEFORMAT);
  if (date.empty() || time.empty()) return std::nullopt;
  TimeFormats formats{strftimeFromPicture(date), strftimeFromPicture(time), {}};
  formats.twelveHourTime = formats.time;
  for (const char* hour : {"%-H", "%H"}) {
    const size_t at = formats.twelveHourTime.find(hour);
    if (at == std::string::npos) continue;
    formats.twelveHourTime[at + std::char_traits<char>::length(hour) - 1] = 'I';
    formats.twelveHourTime += " %p";
    break;
  }
  return formats;
}

std::string WindowsPlatform::executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return utf8FromWide(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

int64_t WindowsPlatform::processId() { return ::GetCurrentProcessId(); }

bool WindowsPlatform::processRunning(int64_t pid) {
  Handle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               static_cast<DWORD>(pid)));
  if (!process.valid()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::string WindowsPlatform::hostName() { return computerName(); }

int WindowsPlatform::standardErrorStream() { return 2; }

// The volume's serial number and the file's index: what tells two files apart on Windows.
std::optional<std::pair<uint64_t, uint64_t>> WindowsPlatform::streamIdentity(int stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<uint64_t>(info.dwVolumeSerialNumber),
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

// Straight to the handle: the C library's text mode would turn each LF into CR LF.
void WindowsPlatform::writeToStream(int stream, std::string_view bytes) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(stream));
  if (handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), want, &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

std::string computerName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return {};
  return std::string(name, size);
}

Platform& systemPlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace punchvane

// Windows only: drives punchvane.exe's window from outside, as a person would, for the tests under
// Wine: finds a window by its class (or a message box by its title), reads the grid's rows and
// cells, the status bar and the fields, clicks buttons by their captions, types into fields, and
// takes a picture of a window. Texts in and out are UTF-8. Exit status 0 when the command did what
// it says, 1 when not (the reason on standard error), 2 for a wrong command line.
//
//   window_driver wait CLASS SECONDS          waits for a visible window of CLASS; prints its title
//   window_driver gone CLASS SECONDS          waits until no window of CLASS is left
//   window_driver buttons CLASS               prints the captions of its buttons, one a line
//   window_driver click CLASS CAPTION         clicks the button CAPTION (posted: returns at once)
//   window_driver rows CLASS                  prints the grid's item count
//   window_driver columns CLASS               prints the grid's column titles, one a line
//   window_driver cell CLASS ROW COLUMN       prints the text of a cell
//   window_driver status CLASS                prints the texts of the status bar's parts, a line
//   each window_driver field CLASS KIND N          prints the text of the N-th child of window
//   class KIND window_driver type CLASS KIND N TEXT      sets the text of that child window_driver
//   box TITLE SECONDS           waits for a message box titled TITLE; prints its text window_driver
//   answer TITLE CAPTION        clicks the message box's button CAPTION window_driver close CLASS
//   asks the window to close (its close box) window_driver picture CLASS FILE.png      takes a
//   picture of the window with its frame
// windows.h comes before the other Windows headers.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

void say(const std::wstring& line) {
  const std::string bytes = utf8(line) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

int failure(const std::wstring& why) {
  const std::string bytes = "window_driver: " + utf8(why) + "\n";
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  return 1;
}

std::wstring textOf(HWND window) {
  wchar_t buffer[4096] = L"";
  // WM_GETTEXT crosses processes; GetWindowText would not ask another process's control.
  ::SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
  return buffer;
}

std::wstring classOf(HWND window) {
  wchar_t buffer[256] = L"";
  ::GetClassNameW(window, buffer, 256);
  return buffer;
}

HWND visibleWindow(const std::wstring& windowClass) {
  HWND window = ::FindWindowW(windowClass.c_str(), nullptr);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

// The message box (dialog class #32770) titled `title`.
HWND messageBox(const std::wstring& title) {
  HWND window = ::FindWindowW(L"#32770", title.c_str());
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

std::vector<HWND> children(HWND parent, const std::wstring& windowClass) {
  struct Search {
    const std::wstring* windowClass;
    std::vector<HWND> found;
  } search{&windowClass, {}};
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM lParam) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lParam);
        if (_wcsicmp(classOf(child).c_str(), s->windowClass->c_str()) == 0) {
          s->found.push_back(child);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND buttonOf(HWND parent, const std::wstring& caption) {
  for (HWND button : children(parent, L"Button")) {
    if (textOf(button) == caption) return button;
  }
  return nullptr;
}

template <typename Test>
bool waitFor(double seconds, Test test) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Memory in the window's process, for the messages of the common controls that carry pointers and
// that no process but the control's own may hand over.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    process_ =
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_ != nullptr) {
      address_ =
          ::VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
  }
  ~RemoteBuffer() {
    if (address_ != nullptr) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_ != nullptr) ::CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool ok() const { return address_ != nullptr; }
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  void write(size_t offset, const void* data, size_t size) const {
    ::WriteProcessMemory(process_, at(offset), data, size, nullptr);
  }
  void read(size_t offset, void* data, size_t size) const {
    ::ReadProcessMemory(process_, at(offset), data, size, nullptr);
  }

 private:
  size_t size_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

constexpr size_t kTextChars = 2048;

std::wstring remoteText(const RemoteBuffer& buffer, size_t offset) {
  std::vector<wchar_t> text(kTextChars + 1, L'\0');
  buffer.read(offset, text.data(), kTextChars * sizeof(wchar_t));
  return text.data();
}

HWND gridOf(HWND window) {
  const std::vector<HWND> grids = children(window, WC_LISTVIEWW);
  return grids.empty() ? nullptr : grids.front();
}

int cellText(HWND grid, int row, int column, std::wstring& text) {
  RemoteBuffer buffer(grid, sizeof(LVITEMW) + (kTextChars + 1) * sizeof(wchar_t));
  if (!buffer.ok()) return failure(L"cannot reach the window's process");
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = reinterpret_cast<wchar_t*>(buffer.at(sizeof(LVITEMW)));
  item.cchTextMax = kTextChars;
  buffer.write(0, &item, sizeof item);
  const wchar_t nothing = L'\0';
  buffer.write(sizeof(LVITEMW), &nothing, sizeof nothing);
  ::SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(buffer.at(0)));
  text = remoteText(buffer, sizeof(LVITEMW));
  return 0;
}

int columnTitles(HWND grid) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
  const int count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  RemoteBuffer buffer(grid, sizeof(HDITEMW) + (kTextChars + 1) * sizeof(wchar_t));
  if (!buffer.ok()) return failure(L"cannot reach the window's process");
  for (int i = 0; i < count; ++i) {
    HDITEMW item{};
    item.mask = HDI_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(buffer.at(sizeof(HDITEMW)));
    item.cchTextMax = kTextChars;
    buffer.write(0, &item, sizeof item);
    ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(buffer.at(0)));
    say(remoteText(buffer, sizeof(HDITEMW)));
  }
  return 0;
}

int statusTexts(HWND window) {
  const std::vector<HWND> bars = children(window, STATUSCLASSNAMEW);
  if (bars.empty()) return failure(L"no status bar");
  const int parts = static_cast<int>(::SendMessageW(bars.front(), SB_GETPARTS, 0, 0));
  RemoteBuffer buffer(bars.front(), (kTextChars + 1) * sizeof(wchar_t));
  if (!buffer.ok()) return failure(L"cannot reach the window's process");
  for (int i = 0; i < parts; ++i) {
    const wchar_t nothing = L'\0';
    buffer.write(0, &nothing, sizeof nothing);
    ::SendMessageW(bars.front(), SB_GETTEXTW, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(buffer.at(0)));
    say(remoteText(buffer, 0));
  }
  return 0;
}

int picture(HWND window, const std::wstring& file) {
  ::SetForegroundWindow(window);
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  RECT r{};
  ::GetWindowRect(window, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(memory, old);

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  int rc = 0;
  {
    Gdiplus::Bitmap image(bitmap, nullptr);
    // The PNG encoder's class id.
    const CLSID png = {
        0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    if (image.Save(file.c_str(), &png, nullptr) != Gdiplus::Ok) {
      rc = failure(L"cannot write " + file);
    }
  }
  Gdiplus::GdiplusShutdown(token);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return rc;
}

int run(const std::vector<std::wstring>& a) {
  const size_t n = a.size();
  if (n < 2) return 2;
  const std::wstring& command = a[0];
  if (command == L"wait" && n == 3) {
    HWND found = nullptr;
    if (!waitFor(_wtof(a[2].c_str()), [&] { return (found = visibleWindow(a[1])) != nullptr; })) {
      return failure(L"no window of class " + a[1]);
    }
    say(textOf(found));
    return 0;
  }
  if (command == L"gone" && n == 3) {
    if (!waitFor(_wtof(a[2].c_str()),
                 [&] { return ::FindWindowW(a[1].c_str(), nullptr) == nullptr; })) {
      return failure(L"the window of class " + a[1] + L" is still there");
    }
    return 0;
  }
  if (command == L"box" && n == 3) {
    HWND box = nullptr;
    if (!waitFor(_wtof(a[2].c_str()), [&] { return (box = messageBox(a[1])) != nullptr; })) {
      return failure(L"no message box titled " + a[1]);
    }
    // The text is the box's static control that is not its icon.
    for (HWND label : children(box, L"Static")) {
      const std::wstring text = textOf(label);
      if (!text.empty()) say(text);
    }
    return 0;
  }
  if (command == L"answer" && n == 3) {
    HWND box = messageBox(a[1]);
    if (box == nullptr) return failure(L"no message box titled " + a[1]);
    HWND button = buttonOf(box, a[2]);
    if (button == nullptr) return failure(L"no button " + a[2]);
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
  }

  HWND window = visibleWindow(a[1]);
  if (window == nullptr) return failure(L"no window of class " + a[1]);
  if (command == L"buttons" && n == 2) {
    for (HWND button : children(window, L"Button")) say(textOf(button));
    return 0;
  }
  if (command == L"click" && n == 3) {
    HWND button = buttonOf(window, a[2]);
    if (button == nullptr) return failure(L"no button " + a[2]);
    // Posted: a click that opens a modal dialog would hold up a sent message until it closes.
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == L"rows" && n == 2) {
    HWND grid = gridOf(window);
    if (grid == nullptr) return failure(L"no grid");
    say(std::to_wstring(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0)));
    return 0;
  }
  if (command == L"columns" && n == 2) {
    HWND grid = gridOf(window);
    if (grid == nullptr) return failure(L"no grid");
    return columnTitles(grid);
  }
  if (command == L"cell" && n == 4) {
    HWND grid = gridOf(window);
    if (grid == nullptr) return failure(L"no grid");
    std::wstring text;
    if (const int rc = cellText(grid, _wtoi(a[2].c_str()), _wtoi(a[3].c_str()), text)) return rc;
    say(text);
    return 0;
  }
  if (command == L"status" && n == 2) return statusTexts(window);
  if ((command == L"field" && n == 4) || (command == L"type" && n == 5)) {
    const std::vector<HWND> fields = children(window, a[2]);
    const size_t index = static_cast<size_t>(_wtoi(a[3].c_str()));
    if (index >= fields.size()) return failure(L"no " + a[2] + L" number " + a[3]);
    if (command == L"field") {
      say(textOf(fields[index]));
    } else {
      ::SendMessageW(fields[index], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[4].c_str()));
    }
    return 0;
  }
  if (command == L"close" && n == 2) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == L"picture" && n == 3) return picture(window, a[2]);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  const int rc = run(args);
  if (rc == 2) std::fputs("usage: see window_driver.cpp\n", stderr);
  return rc;
}

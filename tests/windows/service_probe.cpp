// Windows only. A stand-in for the export service while the core does not compile for Windows:
// the service host (src/winservice) with a body that runs one step a second until it is asked to
// stop. A step appends "step N" to service_probe.txt in the program directory, works for a moment
// and ends the line with " done"; the stop appends "stopped after step N". A file whose last two
// lines are "step N done" and "stopped after step N" shows that the stop let the running step
// finish. At its start the body writes one event log entry at each level.
//
//   service_probe.exe [--service] [--name NAME] [--dir DIR]
//   service_probe.exe --install-service [--name NAME] [--dir DIR] [--account ACCOUNT]
//   service_probe.exe --remove-service [--name NAME]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "winservice/event_log.h"
#include "winservice/service_command.h"
#include "winservice/wide_text.h"
#include "winservice/win32_error.h"

namespace {

using punchvane::EventLog;
using punchvane::ServiceOptions;
using punchvane::StopRequest;

constexpr char kProgram[] = "service_probe";
constexpr char kStepFileName[] = "service_probe.txt";
constexpr std::chrono::milliseconds kStepInterval{1000};
// The length of a step's work: long enough that a stop often comes in the middle of one.
constexpr DWORD kStepWorkMs = 300;

class StepFile {
 public:
  explicit StepFile(const std::string& path) : path_(path) {}
  // Appends `text` and flushes it, so that the file shows every step as it happens.
  void append(const std::string& text) {
    FILE* file = _wfopen(punchvane::toUtf16(path_).c_str(), L"ab");
    if (file == nullptr) throw std::runtime_error("cannot open " + path_ + " for appending");
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
};

int runSteps(const ServiceOptions& options, EventLog& log, StopRequest& stop) {
  std::wstring dir = punchvane::toUtf16(options.dir);
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw punchvane::Win32Error("cannot create " + options.dir, GetLastError());
  }
  StepFile steps(options.dir + "\\" + kStepFileName);
  log.info("service_probe " + options.name + " started in " + options.dir + " (information)");
  log.warning("service_probe " + options.name + " writes a warning (warning)");
  log.error("service_probe " + options.name + " writes an error (error)");
  int step = 0;
  do {
    ++step;
    steps.append("step " + std::to_string(step));
    Sleep(kStepWorkMs);
    steps.append(" done\n");
  } while (!stop.waitFor(kStepInterval));
  steps.append("stopped after step " + std::to_string(step) + "\n");
  log.info("service_probe " + options.name + " stopped after step " + std::to_string(step));
  return 0;
}

}  // namespace

int main() { return punchvane::runServiceCommand(kProgram, runSteps); }

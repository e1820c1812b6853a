// punchvaned started as a service manager starts it: a real process with its standard error in a
// file, NOTIFY_SOCKET naming a datagram socket the test owns, and signals sent to it. Header-only,
// shared by the service tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace punchvane::test {

// Generous: the tests wait for events, never for durations.
inline constexpr std::chrono::seconds kEventDeadline{90};

// Polls `condition` every 20 ms until it holds or `deadline` has passed; returns its last value.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = kEventDeadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The service manager's side of sd_notify: an AF_UNIX datagram socket bound to `path`. Like a
// service manager it reads every message as it comes (a reader that falls behind would block the
// sender once the socket's queue is full), and keeps them all, in order.
class NotifySocket {
 public:
  explicit NotifySocket(std::string path) : path_(std::move(path)) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("notify socket: socket failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("notify socket: path");
    std::strcpy(address.sun_path, path_.c_str());
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      throw std::runtime_error("notify socket: cannot bind " + path_);
    }
    reader_ = std::thread([this] { read(); });
  }
  ~NotifySocket() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& path() const { return path_; }

  // Waits until a message from index `from` on satisfies `wanted`; returns its index, or
  // std::nullopt after the deadline.
  std::optional<size_t> waitFor(const std::function<bool(const std::string&)>& wanted,
                                size_t from = 0,
                                std::chrono::milliseconds deadline = kEventDeadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t next = from;
    const auto found = [&] {
      for (; next < messages_.size(); ++next) {
        if (wanted(messages_[next])) return true;
      }
      return false;
    };
    if (!arrived_.wait_for(lock, deadline, found)) return std::nullopt;
    return next;
  }
  // A copy of every message received so far.
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }

 private:
  void read() {
    while (!stop_) {
      pollfd polled{fd_, POLLIN, 0};
      if (::poll(&polled, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(buffer, static_cast<size_t>(n));
      }
      arrived_.notify_all();
    }
  }

  std::string path_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// Whether a notification holds the line `line` ("READY=1", "STATUS=...").
inline bool hasLine(const std::string& message, const std::string& line) {
  std::istringstream lines(message);
  std::string each;
  while (std::getline(lines, each)) {
    if (each == line) return true;
  }
  return false;
}

// The STATUS= text of a notification, or an empty text.
inline std::string statusOf(const std::string& message) {
  std::istringstream lines(message);
  std::string each;
  while (std::getline(lines, each)) {
    if (each.rfind("STATUS=", 0) == 0) return each.substr(7);
  }
  return "";
}

// A running program. Standard output goes to /dev/null, standard error to `errorFile` (created
// before the start, so that its device and inode are known). The environment is the test's own
// with `setEnvironment` set and `unsetEnvironment` removed. A process still running when the
// object goes is killed.
class ServiceProcess {
 public:
  ServiceProcess(const std::vector<std::string>& arguments, const std::string& errorFile,
                 const std::map<std::string, std::string>& setEnvironment,
                 const std::vector<std::string>& unsetEnvironment = {}) {
    const int created = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (created < 0) throw std::runtime_error("cannot create " + errorFile);
    ::close(created);

    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      const std::string name = entry.substr(0, entry.find('='));
      bool dropped = setEnvironment.count(name) > 0;
      for (const std::string& unset : unsetEnvironment) dropped = dropped || unset == name;
      if (!dropped) environment.push_back(entry);
    }
    for (const auto& [name, value] : setEnvironment) environment.push_back(name + "=" + value);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_APPEND, 0);
    // The service starts as under a service manager: no signal blocked, none ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stopSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int spawned =
        ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  }
  ~ServiceProcess() {
    if (!exitStatus_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  void signal(int number) { ::kill(pid_, number); }

  // Whether the process still runs (it has not exited).
  bool running() {
    reap(WNOHANG);
    return !exitStatus_;
  }

  // The exit code once the process has exited (128 + signal number when a signal ended it), or
  // std::nullopt when it still runs after `deadline`.
  std::optional<int> waitForExit(std::chrono::milliseconds deadline = kEventDeadline) {
    waitUntil([this] { return !running(); }, deadline);
    return exitStatus_;
  }

 private:
  void reap(int options) {
    if (exitStatus_) return;
    int status = 0;
    if (::waitpid(pid_, &status, options) != pid_) return;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
};

// "<device>:<inode>" of a file, as JOURNAL_STREAM names the journal's stream.
inline std::string deviceAndInode(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace punchvane::test

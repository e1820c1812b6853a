// The service manager's notices on Windows: there is no systemd to tell, so nothing is sent and
// there is no watchdog. The Windows service host reports the service's state itself.
#include "service/systemd_notifier.h"

namespace punchvane {

SystemdNotifier::SystemdNotifier() { lastKeepAlive_ = std::chrono::steady_clock::now(); }

void SystemdNotifier::ready(std::string_view) {}

void SystemdNotifier::status(std::string_view) {}

void SystemdNotifier::stopping() {}

void SystemdNotifier::keepAlive() {}

void SystemdNotifier::keepAliveIfDue() {}

void SystemdNotifier::send(std::string_view) {}

}  // namespace punchvane

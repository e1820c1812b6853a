#include "db/connection_settings.h"

#include <sys/stat.h>

#include <iostream>

#include "settings/program_dir.h"
#include "settings/settings_file.h"

namespace punchvane {

namespace {

constexpr const char* kSection = "Datenbank";

}  // namespace

ConnectionSettings readConnectionSettings(const std::string& dir) {
  const std::string fileName = pathInDir(dir, kDatabaseSettingsFileName);
  ConnectionSettings settings;
  const SettingsFile file(fileName);
  settings.hostName = file.readText(kSection, "HostName", settings.hostName);
  settings.port = file.readText(kSection, "Port", settings.port);
  settings.userName = file.readText(kSection, "UserName", settings.userName);
  settings.password = file.readText(kSection, "Password", settings.password);
  settings.databaseName = file.readText(kSection, "DatabaseName", settings.databaseName);

  // Like ssh and the MySQL client with their option files: a password that other users can read
  // is no secret, so say so (without showing it).
  struct stat info {};
  if (!settings.password.empty() && ::stat(fileName.c_str(), &info) == 0 &&
      (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    std::cerr << "Warning: \"" << fileName
              << "\" holds the database password and other users may read it; restrict it to "
                 "its owner (chmod 600).\n";
  }
  return settings;
}

}  // namespace punchvane

// The password taken from PasswordFile: its first line, read anew at every connect, used instead
// of Password; a file that cannot be read fails the connect with a text naming the setting and
// the path. No text shows the password.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/connection.h"
#include "support/temp_dir.h"
#include "support/test_database.h"
#include "support/test_host.h"

namespace punchvane {
namespace {

using test::errorText;
using test::TempDir;
using test::TestDatabase;
using test::writeFileBytes;

constexpr const char* kPassword = "Geheim-4711";
constexpr const char* kWrongPassword = "Falsch-0815";

class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestDatabase::instance().exec(
        std::string("create user if not exists 'pv_file'@'127.0.0.1' identified by '") + kPassword +
        "'; grant all on icdat.* to 'pv_file'@'127.0.0.1'");
    settings_ = TestDatabase::instance().settings();
    settings_.userName = "pv_file";
    settings_.password = kWrongPassword;  // PasswordFile wins over Password
    settings_.passwordFile = dir_.file("dbpassword");
  }

  TempDir dir_;
  ConnectionSettings settings_;
};

TEST_F(PasswordFileTest, FirstLineIsThePasswordAtEveryConnect) {
  struct Case {
    const char* label;
    std::string content;
    std::string expected;  // empty: connects
  };
  const std::string refused = "MySQL50Connection1 : Access denied for user 'pv_file'@'127.0.0.1'";
  const Case cases[] = {
      {"LF", std::string(kPassword) + "\n", ""},
      {"CR LF and a second line", std::string(kPassword) + "\r\nanything\r\n", ""},
      {"no line end", kPassword, ""},
      {"the wrong password", std::string(kWrongPassword) + "\n",
       refused + " (using password: YES)"},
      {"an empty first line", "\n" + std::string(kPassword) + "\n",
       refused + " (using password: NO)"},
      {"the right one again", std::string(kPassword) + "\n", ""},
  };
  // One settings object for all: the file is read at each connect, not when the settings are.
  for (const Case& c : cases) {
    writeFileBytes(settings_.passwordFile, c.content);
    Connection connection(settings_, systemPlatform(), systemConnectionProbes());
    const std::string text = errorText([&] { connection.connect(); });
    EXPECT_EQ(text, c.expected.empty() ? "(nothing raised)" : c.expected) << c.label;
    EXPECT_EQ(connection.connected(), c.expected.empty()) << c.label;
    EXPECT_EQ(text.find(kPassword), std::string::npos) << c.label;
    EXPECT_EQ(text.find(kWrongPassword), std::string::npos) << c.label;
  }
}

TEST_F(PasswordFileTest, UnreadableFileFailsTheConnectNamingSettingAndPath) {
  struct Case {
    const char* label;
    std::string path;
    std::string reason;
  };
  std::filesystem::create_directory(dir_.file("a-directory"));
  const Case cases[] = {
      {"missing", dir_.file("no-such-file"), test::fileMissingReason()},
      {"a directory", dir_.file("a-directory"), test::directoryInTheWayReason()},
  };
  for (const Case& c : cases) {
    settings_.passwordFile = c.path;
    Connection connection(settings_, systemPlatform(), systemConnectionProbes());
    EXPECT_EQ(
        errorText([&] { connection.connect(); }),
        "MySQL50Connection1 : PasswordFile \"" + c.path + "\" cannot be read: " + c.reason + ".")
        << c.label;
    EXPECT_FALSE(connection.connected()) << c.label;
  }
}

}  // namespace
}  // namespace punchvane

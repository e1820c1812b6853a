// The system's connection probes (db/connection_probes.h) against the system, on Linux and, under
// Wine, on Windows: what a host setting names as an address, and a password file's first line.
#include "db/connection_probes.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::TempDir;
using test::writeFileBytes;
using Kind = ConnectionProbes::AddressKind;

// The kind is judged from the text as written. "localhost" counts as NotAnAddress, so a caller
// that wants it treated as local, as clearTextWarning does, has to compare the name itself.
TEST(ConnectionProbesTest, AddressKindTellsLoopbackFromOtherAddressesAndNames) {
  struct Case {
    const char* text;
    Kind kind;
  };
  const Case cases[] = {
      {"127.0.0.1", Kind::Loopback},
      {"127.45.6.7", Kind::Loopback},
      {"::1", Kind::Loopback},
      {"::ffff:127.0.0.1", Kind::Loopback},
      {"192.168.1.2", Kind::Other},
      {"128.0.0.1", Kind::Other},
      {"2001:db8::5", Kind::Other},
      {"::ffff:10.0.0.1", Kind::Other},
      {"db.example", Kind::NotAnAddress},
      {"localhost", Kind::NotAnAddress},
      {"", Kind::NotAnAddress},
      {"127.1", Kind::NotAnAddress},  // shorthand is no address written as such
      {"/run/mysqld/mysqld.sock", Kind::NotAnAddress},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(systemConnectionProbes().addressKind(c.text), c.kind) << "\"" << c.text << "\"";
  }
}

TEST(ConnectionProbesTest, ReadSecretLineGivesTheFirstLineWithoutItsLf) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string line;
  };
  // Only the LF is cut; a CR before it stays in the line and is left to the caller. The 256 bytes
  // of 'y' put the LF at offset 256, the first byte after a full block of 256, where a reader that
  // looks for it in the first block alone would miss it.
  const Case cases[] = {
      {"first of several lines, CR kept", "Geheim-4711\r\nsecond line\r\n", "Geheim-4711\r"},
      {"no line end", "Geheim", "Geheim"},
      {"empty file", "", ""},
      {"empty first line", "\nGeheim\n", ""},
      {"line longer than a read block", std::string(300, 'x') + "\nrest", std::string(300, 'x')},
      {"line end first in the next block", std::string(256, 'y') + "\nrest", std::string(256, 'y')},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    writeFileBytes(dir.file("password"), c.bytes);
    // The old text must be replaced, not appended to or left standing; the empty file would
    // otherwise leave it in place.
    std::string line = "left from before";
    EXPECT_EQ(systemConnectionProbes().readSecretLine(dir.file("password"), line), kNoError)
        << c.label;
    EXPECT_EQ(line, c.line) << c.label;
  }
}

TEST(ConnectionProbesTest, FileThatIsMissingCannotBeReadNorItsLine) {
  const TempDir dir;
  // The readable file is the counter-check: a probe that reports an error for every path would
  // fail on it.
  writeFileBytes(dir.file("there"), "x\n");
  std::string line;
  EXPECT_EQ(systemConnectionProbes().checkReadable(dir.file("there")), kNoError);
  EXPECT_NE(systemConnectionProbes().checkReadable(dir.file("missing")), kNoError);
  EXPECT_NE(systemConnectionProbes().readSecretLine(dir.file("missing"), line), kNoError);
}

}  // namespace
}  // namespace punchvane

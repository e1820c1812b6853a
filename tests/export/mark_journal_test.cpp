#include "export/mark_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::errorText;
using test::readFileBytes;
using test::writeFileBytes;

class MarkJournalTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  test::ScopedProgramDir programDir_{temp_.str()};
  std::string path_ = temp_.file("Markierungen.txt");
};

constexpr const char* kHeader =
    "# Punchvane: rows in buchungen.txt whose marks have not reached the database yet.\r\n"
    "# The next export cycle marks them before it exports anything. Do not edit.\r\n";

TEST_F(MarkJournalTest, WrittenAndReadBack) {
  MarkJournal journal;
  journal.databaseName = "werk2";
  journal.deliveryFile = temp_.file(".buchungen.txt.77.0.tmp");
  journal.marks.markerIsText = false;
  journal.marks.add(999, 12);
  journal.marks.add(998, 5);
  journal.marks.add(999, 3);
  writeMarkJournal(journal, systemPlatform());
  EXPECT_EQ(readFileBytes(path_),
            std::string(kHeader) + "database=werk2\r\ndelivered-when-gone=" + journal.deliveryFile +
                "\r\nsensorid=number\r\n999 12\r\n999 3\r\n998 5\r\n");

  const std::optional<MarkJournal> read = readMarkJournal(systemPlatform());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->databaseName, "werk2");
  EXPECT_EQ(read->deliveryFile, journal.deliveryFile);
  EXPECT_FALSE(read->marks.markerIsText);
  ASSERT_EQ(read->marks.groups.size(), 2u);
  EXPECT_EQ(read->marks.groups[0].marker, 999);
  EXPECT_EQ(read->marks.groups[0].ids, (std::vector<int64_t>{12, 3}));
  EXPECT_EQ(read->marks.groups[1].marker, 998);
  EXPECT_EQ(read->marks.groups[1].ids, (std::vector<int64_t>{5}));

  // Delivered once the temporary file of the write is gone.
  writeFileBytes(journal.deliveryFile, "");
  EXPECT_FALSE(read->delivered(systemPlatform()));
  std::filesystem::remove(journal.deliveryFile);
  EXPECT_TRUE(read->delivered(systemPlatform()));

  removeMarkJournal(systemPlatform());
  EXPECT_FALSE(readMarkJournal(systemPlatform()));
  removeMarkJournal(systemPlatform());  // gone already: nothing to do
}

TEST_F(MarkJournalTest, AnythingElseIsRefusedRatherThanGuessedAt) {
  const std::string head = std::string(kHeader) + "database=icdat\r\ndelivered-when-gone=\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"an id that is no number", head + "sensorid=text\r\n999 12x\r\n", "line 6 (\"999 12x\")"},
      {"a line without marker", head + "sensorid=text\r\n12\r\n", "line 6 (\"12\")"},
      {"an unknown marker type", head + "sensorid=blob\r\n", "line 5 (\"sensorid=blob\")"},
      {"the database line missing", std::string(kHeader) + "delivered-when-gone=\r\n",
       "line 3 (\"delivered-when-gone=\")"},
      {"cut short", std::string(kHeader) + "database=icdat\r\n", "line 4 (\"\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFileBytes(path_, c.bytes);
    EXPECT_EQ(errorText([] { readMarkJournal(systemPlatform()); }),
              "\"" + path_ + "\" " + c.failure +
                  " is not what this program writes there; its rows are neither marked nor "
                  "exported again until the file is mended or removed");
  }
}

}  // namespace
}  // namespace punchvane

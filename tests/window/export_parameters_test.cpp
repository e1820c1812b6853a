// The parameter dialog's values without a dialog: read from Konfig.ini, checked, written back.

#include "window/export_parameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// Drives readExportParameters and applyExportParameters on a Konfig.ini in a temporary directory,
// with a timer that keeps nothing but its interval. The fixture's tests write the file as raw
// bytes and compare raw bytes afterwards, so line ends, encoding and byte order mark count as much
// as the text. A refused value has to leave both the file and the timer as they were. The rounding
// and the limits of the seconds are checked apart, through intervalSecondsFrom.
class IntervalOnly final : public ExportTimer {
 public:
  bool enabled() const override { return true; }
  void setEnabled(bool) override {}
  uint32_t interval() const override { return interval_; }
  void setInterval(uint32_t milliseconds) override { interval_ = milliseconds; }

 private:
  uint32_t interval_ = 10000;
};

class ExportParametersTest : public ::testing::Test {
 protected:
  std::string konfig() const { return readFileBytes(dir_.file("Konfig.ini")); }

  test::TempDir dir_;
  // Declared after dir_, whose path it takes: members are built in this order and destroyed in
  // reverse, so the directory is there as long as it is the program directory.
  test::ScopedProgramDir programDir_{dir_.str()};
  IntervalOnly timer_;
};

TEST_F(ExportParametersTest, AppliedValuesAreStoredAsWindows1252AndReadBack) {
  writeFileBytes(dir_.file("Konfig.ini"), "[Exporttyp]\r\nTyp=XPlan\r\n");
  applyExportParameters({"Kestrolan", "/srv/Lohnbüro", 30}, timer_, systemPlatform());

  // The path goes to the section named after the type, and 30 seconds become 30000 milliseconds
  // here and in the timer. \xFC is the single Windows-1252 byte for ü.
  EXPECT_EQ(konfig(),
            "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad=/srv/Lohnb\xFCro\r\n\r\n"
            "[ExportIntervall]\r\nIntervall=30000\r\n");
  EXPECT_EQ(timer_.interval(), 30000u);
  const ExportParameters read = readExportParameters(systemPlatform());
  EXPECT_EQ(read.type, "Kestrolan");
  EXPECT_EQ(read.path, "/srv/Lohnbüro");
  EXPECT_EQ(read.seconds, 30);
}

// A Konfig.ini that an editor saved as UTF-8 stays UTF-8: its text reads as written, and a
// rewrite keeps its byte order mark and stores what the dialog shows in UTF-8.
TEST_F(ExportParametersTest, Utf8KonfigIsReadAndWrittenAsUtf8) {
  const struct {
    const char* label;
    std::string bom;
  } cases[] = {{"with a byte order mark", "\xEF\xBB\xBF"}, {"without one", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFileBytes(dir_.file("Konfig.ini"),
                   c.bom +
                       "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\n"
                       "Exportpfad=C:\\Lohn\\Lohnbüro\r\n");
    EXPECT_EQ(readExportParameters(systemPlatform()).path, "C:\\Lohn\\Lohnbüro");
    applyExportParameters({"Kestrolan", "C:\\Lohn\\Lohnbüro \u4E2D", 30}, timer_, systemPlatform());
    EXPECT_EQ(konfig(), c.bom +
                            "[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\n"
                            "Exportpfad=C:\\Lohn\\Lohnbüro \u4E2D\r\n\r\n"
                            "[ExportIntervall]\r\nIntervall=30000\r\n");
  }
}

TEST_F(ExportParametersTest, RefusedValuesWriteNothing) {
  const struct {
    const char* label;
    ExportParameters parameters;
    std::string failure;
  } cases[] = {
      {"type without a line format",
       {"SAP", "/srv", 30},
       "Export type in Konfig.ini [Exporttyp] Typ: \"SAP\" has no line format; use Kestrolan, "
       "GBODatacomp or XPlan"},
      {"path beyond Windows-1252",
       {"XPlan", "/srv/\u4E2D", 30},
       "The text \"/srv/\u4E2D\" holds characters that Konfig.ini cannot store (Windows-1252)"},
  };
  const std::string stored = "[Exporttyp]\r\nTyp=XPlan\r\n";
  for (const auto& c : cases) {
    writeFileBytes(dir_.file("Konfig.ini"), stored);
    try {
      applyExportParameters(c.parameters, timer_, systemPlatform());
      ADD_FAILURE() << c.label << ": not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.failure) << c.label;
    }
    EXPECT_EQ(konfig(), stored) << c.label;
    EXPECT_EQ(timer_.interval(), 10000u) << c.label;
  }
}

TEST(IntervalSecondsTest, TypedNumbersAreRoundedAndHeldToTheRange) {
  const struct {
    double typed;
    int seconds;
  } cases[] = {{75, 75}, {12.6, 13}, {12.4, 12}, {5, 10}, {-3, 10}, {400000, 360000}};
  for (const auto& c : cases) EXPECT_EQ(intervalSecondsFrom(c.typed), c.seconds) << c.typed;
}

}  // namespace
}  // namespace punchvane

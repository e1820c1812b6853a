// The statement texts for a configured database name: the name as an identifier, the texts for
// icdat as the program has always sent them, and the same texts naming any other database.

#include "db/attendance_statements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace punchvane {
namespace {

// Pins the SQL texts by comparing strings, without a server. allStatements() calls the statement
// builders with fixed arguments and returns the labelled results in the order of kIcdatTexts, so
// that both lists can be compared index by index. For another database name, naming() derives the
// expected texts from the icdat ones, which keeps the wording of a statement in one place. The
// quoting of the name itself is checked separately here, because the derived texts take its result
// for granted.
TEST(SqlIdentifierTest, PlainNamesStandAsTheyAreAllOthersAreQuoted) {
  // A name stands bare when it consists of ASCII letters, digits, underscores and dollar signs and
  // does not begin with a digit. Others go between backticks, with each backtick inside doubled:
  // two backticks become four, and the enclosing pair makes six. The doubling keeps a name from
  // ending its own quotes, so the one with a statement inside stays a single identifier. Quotation
  // marks of the other kinds need no change between backticks.
  const struct {
    const char* label;
    // In the UTF-8 case the escape \xA4 ends where it should because the h after it is no hex
    // digit. A letter from a to f in that place would be read into the escape, and the literal
    // would have to be split.
    std::string name;
    std::string identifier;
  } cases[] = {
      {"the default", "icdat", "icdat"},
      {"letters and a digit", "werk2", "werk2"},
      {"every plain character", "Zeit_2$x", "Zeit_2$x"},
      {"a leading digit", "2werk", "`2werk`"},
      {"what reads as a number", "1e5", "`1e5`"},
      {"a single letter", "z", "z"},
      {"all digits", "2024", "`2024`"},
      {"a single digit", "0", "`0`"},
      {"a hyphen", "werk-2", "`werk-2`"},
      {"a blank", "zeit daten", "`zeit daten`"},
      {"a dot", "zeit.daten", "`zeit.daten`"},
      {"a backtick", "we`rk", "`we``rk`"},
      {"only backticks", "``", "``````"},
      {"a statement inside", "x` where 1; drop database icdat; --",
       "`x`` where 1; drop database icdat; --`"},
      {"quotes", "o'neil\"s", "`o'neil\"s`"},
      {"a letter beyond ASCII (UTF-8)", "z\xC3\xA4hler", "`z\xC3\xA4hler`"},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlIdentifier(c.name), c.identifier) << c.label;
}

// The label names the statement in a failure message and also ties a built text to its expected
// one, as both lists carry the same labels.
struct StatementText {
  const char* label;
  std::string text;
};

std::vector<StatementText> allStatements(const AttendanceStatements& s) {
  // Two ids show the comma between them, and 17 lies below the range's start of 1200, so only the
  // id list can reach it. With an empty list the whole "in" term must vanish, since MySQL rejects
  // "in ()". Both limits of a slice are exclusive: above 1200 and below 201201 takes ids 1201 to
  // 201200, and the next slice, above 201200, goes on at 201201 with no id lost or read twice.
  const int64_t ids[] = {17, 4711};
  return {
      {"pending select", s.pendingSelect()},
      {"pending cycle select", s.pendingCycleSelect()},
      {"cycle row count", s.cycleRowCount("io.sensorid = 998")},
      {"exported rows", s.exportedRowsSelect("'2013-01-01 00:00:00'", "'2013-01-31 23:59:59'")},
      {"exported rows per day",
       s.exportedRowsPerDay("'2013-01-01 00:00:00'", "'2013-01-31 23:59:59'")},
      {"failed rows", s.failedRowsSelect()},
      {"count without employee", s.withoutEmployeeCount()},
      {"rows without employee", s.withoutEmployeeSelect()},
      {"mark", s.mark("'999'", ids)},
      {"pending range select", s.pendingRangeSelect(1200, ids)},
      {"pending range select without ids", s.pendingRangeSelect(0, {})},
      {"range row count", s.rangeRowCount(1200, ids, "io.sensorid = 998")},
      {"pending slice select", s.pendingSliceSelect(1200, ids, 201201)},
      {"pending slice select without ids", s.pendingSliceSelect(201200, {}, 401201)},
      {"pending id after a slice", s.pendingIdAfter(1200, ids, 200000)},
      {"pending ids of a range", s.pendingIdsFrom(1200, ids, 20001)},
      {"highest id", s.highestIdSelect()},
      {"count without employee above", s.withoutEmployeeCountAbove(5000)},
  };
}

// The texts the program sends to icdat, byte for byte.
const std::vector<StatementText> kIcdatTexts = {
    {"pending select",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber from icdat.checkinout as io, icdat.userinfo as ui "
     "where (io.userid = ui.userid) and (io.sensorid < 999) order by checktime desc"},
    // An export cycle's: from the cut-off on, and the rows without an employee told apart, so that
    // a read of the whole table counts them on its way.
    {"pending cycle select",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber, if(ui.userid is null, io.sensorid < 998, null) as "
     "noEmployee from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') order by "
     "checktime desc"},
    {"cycle row count",
     "select count(*) from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = "
     "ui.userid) and (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and "
     "(io.sensorid = 998)"},
    {"exported rows",
     "select id, sensorid from icdat.checkinout where (checktime between '2013-01-01 00:00:00' "
     "and '2013-01-31 23:59:59') and (sensorid >= 900)"},
    {"exported rows per day",
     "select date_format(checktime, '%Y-%m-%d'), count(*) from icdat.checkinout where (checktime "
     "between '2013-01-01 00:00:00' and '2013-01-31 23:59:59') and (sensorid >= 900) group by 1 "
     "order by 1"},
    {"failed rows",
     "select io.id, io.userid, ui.badgenumber, io.checktime, io.checktype, io.WorkCode, "
     "ui.userid from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid = 998) order by io.checktime desc, io.id desc"},
    {"count without employee",
     "select count(*) from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (ui.userid is null) and (io.sensorid < 998) and (io.checktime >= "
     "'2012-10-26 10:00:00')"},
    {"rows without employee",
     "select io.id, io.userid, io.checktime from icdat.checkinout as io left join icdat.userinfo "
     "as ui on (io.userid = ui.userid) where (ui.userid is null) and (io.sensorid < 998) and "
     "(io.checktime >= '2012-10-26 10:00:00') order by io.checktime desc, io.id desc"},
    // The mark names no database: it goes to the one the connection selected.
    {"mark", "update checkinout set sensorid = '999' where id in (17, 4711)"},
    // A range of the primary key and ids looked up by it: the server reads those rows alone.
    {"pending range select",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber, if(ui.userid is null, io.sensorid < 998, null) as "
     "noEmployee from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and ((io.id "
     "> 1200) or (io.id in (17, 4711))) order by checktime desc"},
    {"pending range select without ids",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber, if(ui.userid is null, io.sensorid < 998, null) as "
     "noEmployee from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and ((io.id "
     "> 0)) order by checktime desc"},
    {"range row count",
     "select count(*) from icdat.checkinout as io, icdat.userinfo as ui where (io.userid = "
     "ui.userid) and (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and "
     "((io.id > 1200) or (io.id in (17, 4711))) and (io.sensorid = 998)"},
    // A slice of a large backlog: the ids of a range below the next slice's first.
    {"pending slice select",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber, if(ui.userid is null, io.sensorid < 998, null) as "
     "noEmployee from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and "
     "(((io.id > 1200) and (io.id < 201201)) or (io.id in (17, 4711))) order by "
     "checktime desc"},
    {"pending slice select without ids",
     "select io.id, io.userid, io.checktime, io.checktype, io.verifycode, io.SN, io.sensorid, "
     "io.WorkCode, io.Reserved, ui.badgenumber, if(ui.userid is null, io.sensorid < 998, null) as "
     "noEmployee from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (io.sensorid < 999) and (io.checktime >= '2012-10-26 10:00:00') and "
     "(((io.id > 201200) and (io.id < 401201))) order by checktime desc"},
    // Where the next slice begins: the server walks the primary key, without the join, and stops
    // there.
    {"pending id after a slice",
     "select io.id from icdat.checkinout as io where (io.sensorid < 999) and (io.checktime >= "
     "'2012-10-26 10:00:00') and ((io.id > 1200) or (io.id in (17, 4711))) order by io.id limit 1 "
     "offset 200000"},
    // The same walk, handing over the ids it passes: read by key when they are no more than a
    // slice.
    {"pending ids of a range",
     "select io.id from icdat.checkinout as io where (io.sensorid < 999) and (io.checktime >= "
     "'2012-10-26 10:00:00') and ((io.id > 1200) or (io.id in (17, 4711))) order by io.id limit "
     "20001"},
    {"highest id", "select max(id) from icdat.checkinout"},
    {"count without employee above",
     "select count(*) from icdat.checkinout as io left join icdat.userinfo as ui on (io.userid = "
     "ui.userid) where (ui.userid is null) and (io.sensorid < 998) and (io.checktime >= "
     "'2012-10-26 10:00:00') and (io.id > 5000)"},
};

// `text` with every "icdat." replaced by `identifier` and a dot.
std::string naming(std::string text, const std::string& identifier) {
  // The dot is part of the search text, so only the name in front of a table is replaced.
  const std::string icdat = "icdat.";
  // The search goes on behind the inserted name and its dot. With werk2 found at position 10,
  // "werk2." fills 10 to 15 and the next search starts at 16. Starting again at the same place
  // would find the insertion itself if the new name were icdat, and the loop would not end.
  for (size_t at = text.find(icdat); at != std::string::npos;
       at = text.find(icdat, at + identifier.size() + 1)) {
    // The lengths may differ: `zeit-daten` with its dot has 13 characters in place of 6, so the
    // text grows by 7 at each table.
    text.replace(at, icdat.size(), identifier + ".");
  }
  // A text without "icdat." comes back unchanged. This applies to the mark, which must therefore
  // read the same for any configured name.
  return text;
}

TEST(AttendanceStatementsTest, TextsForIcdatAreTheProgramsOwn) {
  const std::vector<StatementText> texts = allStatements(AttendanceStatements("icdat"));
  // The loop uses one index for both lists, so unequal lengths must end the test here, before it
  // reads past the end of the shorter one.
  ASSERT_EQ(texts.size(), kIcdatTexts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses. A differing label shows that the two lists have slipped out of step, which the
    // text comparison alone would report as a wrong statement.
    EXPECT_STREQ(texts[i].label, kIcdatTexts[i].label);
    EXPECT_EQ(texts[i].text, kIcdatTexts[i].text) << texts[i].label;
  }
}

TEST(AttendanceStatementsTest, OtherDatabasesAreNamedInEveryTableOfTheSameTexts) {
  // The identifiers are written out and not taken from sqlIdentifier(), so an error in the quoting
  // shows up here as well. The names cover one that stands bare and three that need backticks: for
  // a hyphen, for digits alone and for a backtick inside.
  const struct {
    const char* name;
    const char* identifier;
  } cases[] = {
      {"werk2", "werk2"},
      {"zeit-daten", "`zeit-daten`"},
      {"2024", "`2024`"},
      {"we`rk", "`we``rk`"},
  };
  for (const auto& c : cases) {
    // The AttendanceStatements object lives only until this line is done; the texts are strings of
    // their own and outlast it.
    const std::vector<StatementText> texts = allStatements(AttendanceStatements(c.name));
    ASSERT_EQ(texts.size(), kIcdatTexts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      // For zeit-daten, "from icdat.checkinout as io" has to read "from `zeit-daten`.checkinout as
      // io", with the rest of the statement unchanged. A table that a builder left under the fixed
      // name icdat would fail here, though it passes in the test before.
      EXPECT_EQ(texts[i].text, naming(kIcdatTexts[i].text, c.identifier))
          << c.name << ": " << texts[i].label;
    }
  }
}

}  // namespace
}  // namespace punchvane

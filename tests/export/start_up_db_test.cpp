// The start-up shared by the window, the service and a single cycle.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "export/start_up.h"
#include "support/test_database.h"

namespace punchvane {
namespace {

using test::TestDatabase;
using Texts = std::vector<std::string>;

class StartUpTest : public ::testing::Test {
 protected:
  // The database instance is shared, so each test starts from a reset one; employee 1 must exist
  // for the bookings added later.
  void SetUp() override {
    db().reset();
    db().addEmployee(1, "100");
  }
  static TestDatabase& db() { return TestDatabase::instance(); }
};

TEST_F(StartUpTest, FetchReadsThePendingRowsAndSkipOnlyConnects) {
  const int older = db().addBooking(1, "2011-05-05 07:00:00", "0");
  const int newer = db().addBooking(1, "2013-05-05 07:00:00", "0", "998");
  // Recording starts after the inserts, which keeps them out of the list compared at the end.
  db().recordStatements();

  AttendanceDatabase skipping(db().settings(), systemPlatform(), systemConnectionProbes());
  EXPECT_EQ(startUp(skipping, StartUpRows::Skip), nullptr);
  EXPECT_TRUE(skipping.connected());

  AttendanceDatabase fetching(db().settings(), systemPlatform(), systemConnectionProbes());
  const auto rows = startUp(fetching, StartUpRows::Fetch);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->size(), 2u);
  // The later booking comes first, although it was inserted last and carries a different marker.
  EXPECT_EQ(rows->value(0, 0), std::to_string(newer));
  EXPECT_EQ(rows->value(1, 0), std::to_string(older));
  // Exactly one statement is expected for both start-ups together, so the skipping one must not
  // select anything.
  EXPECT_EQ(db().recordedStatements(), Texts{fetching.statements().pendingSelect()});
}

}  // namespace
}  // namespace punchvane

// The entry of the database tests on Windows (under Wine): no window, so no QApplication. The
// tests' temporary directories go where the test script says (PUNCHVANE_TEST_TEMP, a directory
// on the Z: drive), so that the servers and tools on the host reach the files a test makes there
// (support/test_host.h).
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* temp = std::getenv("PUNCHVANE_TEST_TEMP")) {
    // GetTempPathW, behind std::filesystem::temp_directory_path, reads TMP first.
    ::_putenv_s("TMP", temp);
    ::_putenv_s("TEMP", temp);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

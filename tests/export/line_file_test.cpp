/*
 * Exercises reading, writing and existence checks of line files against a real directory on disk.
 * Raw byte helpers prepare inputs and inspect results without going through the code under test,
 * so that a mistake shared by reader and writer cannot hide itself. Each test gets a fresh
 * directory and loses it afterwards, whatever was created inside. The failure tests turn an
 * exception into its text, compare that with the expected message, and then look at what is left
 * on disk.
 */
#include "export/line_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace punchvane {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
  // Binary mode hands over CR and LF as they are stored. A file that cannot be opened yields an
  // empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names in `dir`, sorted, so a test can see that nothing was left behind.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator does not descend into subdirectories, but it does report names that start with a
  // dot, so a hidden temporary file would show up. Its order is unspecified, hence the sort.
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A Unix socket: it exists and is no directory, yet it cannot be opened, even by root.
void makeSocket(const std::string& path) {
  // A failing ASSERT returns from this helper alone, which is why it must return void; the calling
  // test carries on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // bind() is what creates the entry in the file system. It outlives the close below and stays
  // until TearDown removes the directory.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Runs the action and returns the message of a std::runtime_error or a type derived from it.
// Another kind of exception passes through and fails the test.
std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(nothing raised)";
}

class LineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::path(::testing::TempDir()) / "line_file_test.XXXXXX";
    // mkdtemp() overwrites the six X in place, so it needs the string's writable buffer, and the X
    // must stay at the end of the pattern.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(LineFileTest, ReadSplitsAtEveryLineEnd) {
  struct Case {
    const char* label;
    std::string bytes;
    Lines lines;
  };
  // The byte order mark is a literal of its own because a hex escape swallows following hex
  // digits: "\xBFa" would be read as one escape. The s suffix keeps the length of a literal with a
  // zero byte, which would otherwise end there.
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone LF", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"mixed line ends", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"LF then CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"final line without line end", "a\r\nb", {"a", "b"}},
      {"final line end adds no empty line", "a\r\n", {"a"}},
      {"only a line end", "\r\n", {""}},
      {"empty lines kept", "\r\n\nx\r\r\n", {"", "", "x", ""}},
      {"byte order mark stays in the first line",
       "\xEF\xBB\xBF"
       "a\r\nb",
       {"\xEF\xBB\xBF"
        "a",
        "b"}},
      {"bytes unchanged", "\xE4\0\t x \r\n"s, {"\xE4\0\t x "s}},
  };
  for (const Case& c : cases) {
    writeBytes(path("in.txt"), c.bytes);
    EXPECT_EQ(readLineFile(path("in.txt")), c.lines) << c.label;
  }
}

// The first two cases keep "no lines" and "one empty line" apart: the former gives a file of zero
// bytes, the latter two bytes, CR LF.
TEST_F(LineFileTest, WriteEndsEveryLineWithCrLf) {
  struct Case {
    const char* label;
    Lines lines;
    std::string bytes;
  };
  const Case cases[] = {
      {"no lines", {}, ""},
      {"one empty line", {""}, "\r\n"},
      {"several lines", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
      {"8-bit bytes unchanged",
       {"Datens\xC3\xA4tze: 3", "\xE4\xF6\xFC", "\xEF\xBB\xBFx"},
       "Datens\xC3\xA4tze: 3\r\n\xE4\xF6\xFC\r\n\xEF\xBB\xBFx\r\n"},
      {"embedded zero byte", {"a\0b"s}, "a\0b\r\n"s},
  };
  for (const Case& c : cases) {
    writeLineFile(path("out.txt"), c.lines);
    EXPECT_EQ(readBytes(path("out.txt")), c.bytes) << c.label;
  }
  // Five writes to the same target must leave one name; a leftover temporary file would appear
  // here.
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(LineFileTest, WriteReplacesTheWholeFileAndKeepsItsPermissions) {
  // The old content is longer than the new, so a write that failed to shorten the file would leave
  // a visible tail.
  writeBytes(path("out.txt"), "a much longer old content\r\nwith two lines\r\n");
  ASSERT_EQ(::chmod(path("out.txt").c_str(), 0640), 0);

  writeLineFile(path("out.txt"), {"new"});

  EXPECT_EQ(readBytes(path("out.txt")), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path("out.txt").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions together with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(LineFileTest, ReadBackWhatWasWritten) {
  // An empty first line and a line consisting of just the byte order mark would be lost if the
  // reader skipped either.
  const Lines lines = {"", "26.10.2012 10:00:00 17", "\xEF\xBB\xBF", "last"};
  writeLineFile(path("round.txt"), lines);
  EXPECT_EQ(readLineFile(path("round.txt")), lines);
}

TEST_F(LineFileTest, WriteThatCannotCreateRaisesAndLeavesNothingBehind) {
  writeBytes(path("plain"), "x");
  fs::create_directories(path("taken/inner"));
  writeBytes(path("taken/inner/keep.txt"), "keep\r\n");
  struct Case {
    const char* label;
    std::string target;
  };
  const Case cases[] = {
      {"missing directory", path("missing/buchungen.txt")},
      {"parent is a regular file", path("plain/buchungen.txt")},
      {"target is a non-empty directory", path("taken")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { writeLineFile(c.target, {"line"}); }),
              "Unable to create file \"" + c.target + "\"")
        << c.label;
    // Checked after each case, so a stray file is blamed on the target that caused it. It also
    // shows that the missing parent directory was not created.
    EXPECT_EQ(listDir(dir_), (std::vector<std::string>{"plain", "taken"})) << c.label;
  }
  EXPECT_EQ(readBytes(path("plain")), "x");
  EXPECT_EQ(listDir(path("taken")), std::vector<std::string>{"inner"});
  EXPECT_EQ(readBytes(path("taken/inner/keep.txt")), "keep\r\n");
}

// Lowers the file size limit of this process for one scope, so that writing fails halfway even
// for root: write() then reports EFBIG instead of the process being killed.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Must come before the limit is lowered, since the default action of SIGXFSZ ends the process.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
    // without privileges.
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  // Undoes the steps in reverse: the limit goes back up while the signal is still ignored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the process-wide settings a second time, at the end of its own scope.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

TEST_F(LineFileTest, WriteFailingHalfwayLeavesTheOldFileIntact) {
  const std::string old = "01.02.2012 08:00:00 1\r\n01.02.2012 16:30:00 2\r\n";
  writeBytes(path("buchungen.txt"), old);

  // Declared outside the block so that the checks run with the normal limit back; the test
  // runner's own output files fall under the lowered one too.
  std::string message;
  {
    FileSizeLimit limit(4096);
    // The line takes 100002 bytes with its CR LF, far above the limit of 4096, so the write gets
    // started but cannot finish.
    message = errorText([&] { writeLineFile(path("buchungen.txt"), {std::string(100000, 'x')}); });
  }

  EXPECT_EQ(message, "Unable to create file \"" + path("buchungen.txt") + "\"");
  EXPECT_EQ(readBytes(path("buchungen.txt")), old);
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"buchungen.txt"});
}

// A directory is worth its own case because POSIX open() accepts one for reading; the failure may
// first show when bytes are requested.
TEST_F(LineFileTest, ReadThatCannotOpenRaises) {
  fs::create_directory(path("folder"));
  makeSocket(path("socket"));
  struct Case {
    const char* label;
    std::string target;
  };
  const Case cases[] = {
      {"missing file", path("missing.txt")},
      {"directory", path("folder")},
      {"socket", path("socket")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { readLineFile(c.target); }),
              "Unable to open file \"" + c.target + "\"")
        << c.label;
  }
}

// For a path below a regular file the system reports ENOTDIR instead of ENOENT. That must also
// come out as false, not as an exception.
TEST_F(LineFileTest, FileExistsOnlyForWhatIsNoDirectory) {
  writeBytes(path("empty.txt"), "");
  writeBytes(path("full.txt"), "x\r\n");
  fs::create_directory(path("folder"));
  struct Case {
    const char* label;
    std::string target;
    bool exists;
  };
  const Case cases[] = {
      {"empty file", path("empty.txt"), true},
      {"file with lines", path("full.txt"), true},
      {"directory", path("folder"), false},
      {"missing", path("missing.txt"), false},
      {"below a regular file", path("full.txt/x"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fileExists(c.target), c.exists) << c.label;
}

}  // namespace
}  // namespace punchvane

/*
 * Exercises reading a file into lines, writing lines back, streamed writing and the existence
 * check on real files in a temporary directory. Reading takes CR LF, LF and CR as line ends, while
 * writing puts CR LF after each line. A write goes to a temporary file that is then renamed over
 * the target, so the tests compare the target's bytes and often the directory listing too: a
 * failed write must leave the old content and, unless a hook asks for it, no temporary file.
 * Failures arrive as exceptions, whose text errorText hands back for comparison.
 */
#include "util/line_file.h"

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

#include "support/temp_dir.h"

namespace punchvane {
namespace {

using test::errorText;
using test::FileSizeLimit;
using test::listDir;
using test::makeSocket;
using test::readFileBytes;
using test::writeFileBytes;

using namespace std::string_literals;
namespace fs = std::filesystem;

class LineFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Must stay declared before dir_, which is initialised from it; members are built in declaration
  // order.
  test::TempDir temp_;
  std::string dir_ = temp_.str();
};

TEST_F(LineFileTest, ReadSplitsAtEveryLineEnd) {
  struct Case {
    const char* label;
    std::string bytes;
    Lines lines;
  };
  // CR LF is taken as one line end wherever the two bytes meet. In "a\r\r\nb" the first CR ends
  // "a" and the following CR LF ends an empty line, whereas in "a\n\rb" LF and CR each end a line.
  // The s suffix keeps the zero byte, at which a plain literal would be cut off.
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
    writeFileBytes(path("in.txt"), c.bytes);
    EXPECT_EQ(readLineFile(path("in.txt"), systemPlatform()), c.lines) << c.label;
  }
}

TEST_F(LineFileTest, WriteEndsEveryLineWithCrLf) {
  struct Case {
    const char* label;
    Lines lines;
    std::string bytes;
  };
  // No lines give an empty file, but one empty line gives a bare CR LF, so the two stay
  // distinguishable when read back.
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
    writeLineFile(path("out.txt"), c.lines, systemPlatform());
    EXPECT_EQ(readFileBytes(path("out.txt")), c.bytes) << c.label;
  }
  // The name list also proves that none of the writes left its temporary file in the directory.
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(LineFileTest, WriteReplacesTheWholeFileAndKeepsItsPermissions) {
  writeFileBytes(path("out.txt"), "a much longer old content\r\nwith two lines\r\n");
  // The rename puts a new file in the target's place, so the old mode survives only if the write
  // carries it over to the new one.
  ASSERT_EQ(::chmod(path("out.txt").c_str(), 0640), 0);

  writeLineFile(path("out.txt"), {"new"}, systemPlatform());

  EXPECT_EQ(readFileBytes(path("out.txt")), "new\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path("out.txt").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"out.txt"});
}

TEST_F(LineFileTest, ReadBackWhatWasWritten) {
  // Lines at risk of being lost on the way: an empty first line and one made of nothing but a byte
  // order mark.
  const Lines lines = {"", "26.10.2012 10:00:00 17", "\xEF\xBB\xBF", "last"};
  writeLineFile(path("round.txt"), lines, systemPlatform());
  EXPECT_EQ(readLineFile(path("round.txt"), systemPlatform()), lines);
}

TEST_F(LineFileTest, WriteThatCannotCreateRaisesAndLeavesNothingBehind) {
  writeFileBytes(path("plain"), "x");
  // The directory is filled so that a write that removed or replaced it would show in the checks
  // after the loop.
  fs::create_directories(path("taken/inner"));
  writeFileBytes(path("taken/inner/keep.txt"), "keep\r\n");
  struct Case {
    const char* label;
    std::string target;
    const char* reason;
  };
  const Case cases[] = {
      {"missing directory", path("missing/buchungen.txt"), "No such file or directory"},
      {"parent is a regular file", path("plain/buchungen.txt"), "Not a directory"},
      {"target is a non-empty directory", path("taken"), "Is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { writeLineFile(c.target, {"line"}, systemPlatform()); }),
              "Unable to create file \"" + c.target + "\": " + c.reason)
        << c.label;
    // Checked in each round, so a leftover is reported under the label of the case that caused it.
    EXPECT_EQ(listDir(dir_), (std::vector<std::string>{"plain", "taken"})) << c.label;
  }
  EXPECT_EQ(readFileBytes(path("plain")), "x");
  EXPECT_EQ(listDir(path("taken")), std::vector<std::string>{"inner"});
  EXPECT_EQ(readFileBytes(path("taken/inner/keep.txt")), "keep\r\n");
}

TEST_F(LineFileTest, WriteFailingHalfwayLeavesTheOldFileIntact) {
  const std::string old = "01.02.2012 08:00:00 1\r\n01.02.2012 16:30:00 2\r\n";
  writeFileBytes(path("buchungen.txt"), old);

  std::string message;
  {
    // Lives only in this block, so that the limit is gone before the checks below. The single line
    // of 100000 bytes exceeds 4096, so the write fails with "File too large" after the target
    // already had content to lose.
    FileSizeLimit limit(4096);
    message = errorText([&] {
      writeLineFile(path("buchungen.txt"), {std::string(100000, 'x')}, systemPlatform());
    });
  }

  EXPECT_EQ(message, "Unable to create file \"" + path("buchungen.txt") + "\": File too large");
  EXPECT_EQ(readFileBytes(path("buchungen.txt")), old);
  EXPECT_EQ(listDir(dir_), std::vector<std::string>{"buchungen.txt"});
}

// A streamed write replaces the file only when its producer hands over lines and finishes; in
// every other way it ends the old file stays and no temporary file is left.
TEST_F(LineFileTest, StreamedWriteReplacesTheFileOnlyWhenItFinishes) {
  const std::string old = "old\r\n";
  // A producer puts its lines into the sink and returns true to finish or false to abandon the
  // write.
  const auto twoLines = [](LineSink& sink) {
    sink.put("a");
    sink.put("");
    return true;
  };
  const auto abandoned = [](LineSink& sink) {
    sink.put("a");
    return false;
  };
  // Finishing without a single put counts as nothing to write: the old file stays instead of
  // becoming empty.
  const auto noLine = [](LineSink&) { return true; };
  const auto raising = [](LineSink& sink) -> bool {
    sink.put("a");
    throw std::runtime_error("Unable to open file \"x\"");
  };
  // 100 lines of 1000 characters, each with its CR LF, come to 100200 bytes, far beyond the limit
  // of 4096 set in the loop.
  const auto tooLarge = [](LineSink& sink) {
    for (int i = 0; i < 100; ++i) sink.put(std::string(1000, 'x'));
    return true;
  };
  struct Case {
    const char* label;
    std::function<bool(LineSink&)> produce;
    bool replaced;
    std::string bytes;  // of the file afterwards
    // "(nothing raised)" is what errorText gives when the call returns normally, so rows without a
    // failure are compared in the same way.
    std::string error;
  };
  const std::string target = path("buchungen.txt");
  const Case cases[] = {
      {"two lines", twoLines, true, "a\r\n\r\n", "(nothing raised)"},
      {"abandoned", abandoned, false, old, "(nothing raised)"},
      {"no line", noLine, false, old, "(nothing raised)"},
      {"producer raises", raising, false, old, "Unable to open file \"x\""},
      {"write fails", tooLarge, false, old,
       "Unable to create file \"" + target + "\": File too large"},
  };
  for (const Case& c : cases) {
    // Puts the old content back, since the first case replaces it and the later ones expect to
    // find it.
    writeFileBytes(target, old);
    // Stays false when writeLineStream throws, because the assignment is then never reached.
    bool replaced = false;
    std::string error;
    {
      FileSizeLimit limit(4096);
      error = errorText(
          [&] { replaced = writeLineStream(target, c.produce, nullptr, systemPlatform()); });
    }
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(replaced, c.replaced) << c.label;
    EXPECT_EQ(readFileBytes(target), c.bytes) << c.label;
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"buchungen.txt"}) << c.label;
  }
}

TEST_F(LineFileTest, ReadThatCannotOpenRaises) {
  fs::create_directory(path("folder"));
  // A socket file exists in the directory but cannot be opened like a regular file; open fails
  // with "No such device or address".
  makeSocket(path("socket"));
  struct Case {
    const char* label;
    std::string target;
    const char* reason;
  };
  const Case cases[] = {
      {"missing file", path("missing.txt"), "No such file or directory"},
      {"directory", path("folder"), "Is a directory"},
      {"socket", path("socket"), "No such device or address"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorText([&] { readLineFile(c.target, systemPlatform()); }),
              "Unable to open file \"" + c.target + "\": " + c.reason)
        << c.label;
  }
}

TEST_F(LineFileTest, FileExistsOnlyForWhatIsNoDirectory) {
  writeFileBytes(path("empty.txt"), "");
  writeFileBytes(path("full.txt"), "x\r\n");
  fs::create_directory(path("folder"));
  struct Case {
    const char* label;
    std::string target;
    bool exists;
  };
  // An empty file still counts as existing. A path below a regular file cannot be resolved, and
  // the answer is then false rather than an exception.
  const Case cases[] = {
      {"empty file", path("empty.txt"), true},
      {"file with lines", path("full.txt"), true},
      {"directory", path("folder"), false},
      {"missing", path("missing.txt"), false},
      {"below a regular file", path("full.txt/x"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fileExists(c.target, systemPlatform()), c.exists) << c.label;
}

// A caller that records a write's temporary file before the rename learns from the file's
// existence whether the rename happened, also after a failure.
TEST_F(LineFileTest, ReplaceHooksTellWhetherTheRenameHappened) {
  struct Case {
    const char* label;
    bool targetIsDirectory;  // the rename then fails
    bool keepTemporary;      // what beforeRename answers
    bool temporaryAfter;     // the temporary file still exists after the write
  } cases[] = {
      {"rename succeeds", false, true, false},
      {"rename fails, temporary file kept", true, true, true},
      {"rename fails, temporary file removed", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a target of its own, because the directory or file made by one case stays
    // there for the next.
    const std::string target = path(std::string("target-") + c.label);
    // A regular file cannot be renamed over a directory, so the write gets as far as a complete
    // temporary file and fails only at the rename.
    if (c.targetIsDirectory) fs::create_directories(target + "/inside");
    std::string temporary;
    bool existedBeforeRename = false;
    bool renamed = false;
    ReplaceHooks hooks;
    hooks.beforeRename = [&](const std::string& temporaryPath) {
      temporary = temporaryPath;
      // The temporary file must already hold the full content, line end included, when the hook is
      // called; a caller may rely on it from here on.
      existedBeforeRename = readFileBytes(temporaryPath) == "a\r\n";
      return c.keepTemporary;
    };
    hooks.afterRename = [&] { renamed = true; };

    const std::string failure =
        errorText([&] { writeLineViews(target, {"a"}, &hooks, systemPlatform()); });

    EXPECT_TRUE(existedBeforeRename);
    // afterRename is called only when the rename succeeded, so it must stay silent for a directory
    // target.
    EXPECT_EQ(renamed, !c.targetIsDirectory);
    EXPECT_EQ(fileExists(temporary, systemPlatform()), c.temporaryAfter);
    if (c.targetIsDirectory) {
      // rfind with position 0 matches only at the start of the text, so this checks the prefix and
      // leaves the system's reason open.
      EXPECT_EQ(failure.rfind("Unable to create file \"" + target + "\": ", 0), 0u) << failure;
    } else {
      EXPECT_EQ(failure, "(nothing raised)");
      EXPECT_EQ(readFileBytes(target), "a\r\n");
    }
    // A kept temporary file belongs to the caller. Left here, it would raise the count of
    // directory entries checked at the end.
    if (c.temporaryAfter) fs::remove(temporary);
  }
  // A hook that raises abandons the write: nothing replaced, nothing left behind.
  writeFileBytes(path("kept"), "old\r\n");
  ReplaceHooks raising;
  raising.beforeRename = [](const std::string&) -> bool { throw std::runtime_error("no record"); };
  EXPECT_EQ(errorText([&] { writeLineViews(path("kept"), {"new"}, &raising, systemPlatform()); }),
            "no record");
  EXPECT_EQ(readFileBytes(path("kept")), "old\r\n");
  EXPECT_EQ(listDir(dir_).size(), 4u);  // the three targets and "kept"
}

}  // namespace
}  // namespace punchvane

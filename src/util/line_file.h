// Reading and writing the program's text files: 8-bit lines, each written with CR LF. Every
// function reaches the files through a Platform (platform.h), the system's unless a test hands
// in another.
//
// Encodings: every file is read and written as bytes, never converted. The settings files
// (Konfig.ini, Datenbank.ini, Restoredaten.ini) and a password file are 8-bit text in
// Windows-1252, as the program has always written them; a UTF-8 byte order mark at their start,
// which Windows editors put there, is skipped by their readers (skipByteOrderMark), and a
// settings file saved as UTF-16 (a byte order mark FF FE or FE FF, or any NUL byte) is refused by
// its reader (settings_file.h). The export files carry the bytes of the database's values and of
// the settings as they are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace punchvane {

using Lines = std::vector<std::string>;

// Reads a whole file and splits it at line ends: CR LF, a lone CR and a lone LF each end one
// line; text after the last line end is a last line only when it is not empty. Bytes are not
// converted (a byte order mark stays in the first line). Raises std::runtime_error
// "Unable to open file \"<path>\": <system's reason>" when the file cannot be opened or read.
Lines readLineFile(const std::string& path, Platform& platform);

// Writes every line followed by CR LF, byte for byte, replacing the file atomically: a temporary
// file in the same directory is written and synced, renamed over `path`, and the directory is
// synced. A crash leaves either the old file or the new one. Raises std::runtime_error
// "Unable to create file \"<path>\": <system's reason>" when the file cannot be created, written
// or renamed, and the old file then stays as it was; also when the directory cannot be synced
// after the rename, and then `path` already holds the new lines, which a crash before the
// directory reaches the disk may still undo.
void writeLineFile(const std::string& path, const Lines& lines, Platform& platform);

// Told about the moment an atomic write puts its file in place, for callers whose own records
// must say whether that happened. beforeRename gets the temporary file's path once the new
// content is synced and closed, just before the rename; it may raise, which abandons the write.
// It returns whether the temporary file is to stay when the rename then fails (so that its
// existence keeps telling that the rename did not happen; the caller removes it), rather than
// being removed as usual. afterRename is called once the rename has succeeded, before the
// directory is synced. Until the rename the temporary file exists under that path; from then on
// it does not.
struct ReplaceHooks {
  std::function<bool(const std::string& temporaryPath)> beforeRename;
  std::function<void()> afterRename;
};

// How writeFileAtomically() puts a file in place.
struct AtomicFileOptions {
  // The permissions of the new file (e.g. 0644); without them a replaced file keeps its own, and a
  // new one gets 0666 less the umask.
  std::optional<unsigned> permissions;
  // When the process runs as root: the file goes to the owner and group of its directory, so that
  // the user the directory belongs to (a service's) can read and take it.
  bool ownerOfDirectory = false;
  // The file must not exist yet: the new file is linked into place instead of renamed over it, so
  // that a file another hand put there meanwhile is never replaced.
  bool onlyIfAbsent = false;
};

// Writes `bytes` as the whole file under the rules of writeLineFile (a temporary file beside it,
// synced, put in place, the directory synced). Returns false, with nothing changed, only when
// `onlyIfAbsent` is set and `path` exists; raises writeLineFile's "Unable to create file" text
// for any other failure.
bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         const AtomicFileOptions& options, Platform& platform);

// The same for lines held elsewhere, without copying them.
void writeLineViews(const std::string& path, const std::vector<std::string_view>& lines,
                    const ReplaceHooks* hooks, Platform& platform);

// Receives the lines of a streamed write (writeLineStream) one at a time.
class LineSink {
 public:
  virtual void put(std::string_view line) = 0;
  // Whole lines at once, each ended by CR LF: what put() of each would write.
  virtual void putLines(std::string_view lines) = 0;

 protected:
  ~LineSink() = default;
};

// Writes the lines that `produce` hands to its sink, in that order, under the rules of
// writeLineFile, without holding them: the temporary file is created at the first line and
// replaces `path` once `produce` returns true. When `produce` hands over no line, or returns
// false, `path` stays as it was and nothing is left behind; an exception raised by `produce` is
// passed on the same way. Raises writeLineFile's "Unable to create file" text when the file cannot
// be created or written. Returns whether `path` was replaced.
bool writeLineStream(const std::string& path, const std::function<bool(LineSink&)>& produce,
                     const ReplaceHooks* hooks, Platform& platform);

// The UTF-8 byte order mark, and `text` without it when it starts with one.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline std::string_view skipByteOrderMark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

// Whether `path` names an existing file that is not a directory.
bool fileExists(const std::string& path, Platform& platform);

// Deletes a file; a file that is not there counts as deleted. Raises std::runtime_error
// "Unable to delete file \"<path>\": <system's reason>" otherwise.
void deleteFile(const std::string& path, Platform& platform);

// Removes the temporary files that writes of processes no longer running left in `dir` (a write
// killed before its rename leaves ".<name>.<pid>.<n>.tmp" behind). Best effort: reports nothing.
void removeStaleTemporaries(const std::string& dir, Platform& platform);

}  // namespace punchvane

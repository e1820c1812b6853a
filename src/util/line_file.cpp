#include "util/line_file.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/path_names.h"

namespace punchvane {

namespace {

// The failure texts carry the system's reason for `error` after the file name.
std::runtime_error fileError(const char* what, const std::string& path, SystemError error,
                             Platform& platform) {
  return std::runtime_error(what + ("\"" + path + "\": ") + platform.errorText(error));
}

std::runtime_error openError(const std::string& path, SystemError error, Platform& platform) {
  return fileError("Unable to open file ", path, error, platform);
}

std::runtime_error createError(const std::string& path, SystemError error, Platform& platform) {
  return fileError("Unable to create file ", path, error, platform);
}

template <typename LineList>
SystemError writeLines(WritableFile& file, const LineList& lines) {
  constexpr size_t kChunk = 1 << 16;
  std::string buffer;
  buffer.reserve(kChunk + 256);
  for (const auto& line : lines) {
    buffer += line;
    buffer += "\r\n";
    if (buffer.size() >= kChunk) {
      if (const SystemError error = file.append(buffer)) return error;
      buffer.clear();
    }
  }
  return file.append(buffer);
}

// The directory part of `path` ("dir/" for "dir/name", empty for a bare name) and the name.
void splitPath(const std::string& path, std::string& dirPart, std::string& name) {
  dirPart = directoryPart(path);
  name = path.substr(dirPart.size());
}

// Creates a new temporary file beside the target. The leading dot keeps it out of ordinary
// listings; the platform makes sure we never write into somebody else's file.
std::unique_ptr<WritableFile> createTemporary(const std::string& dirPart, const std::string& name,
                                              const NewFileMode& mode, std::string& tempPath,
                                              SystemError& error, Platform& platform) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = dirPart + "." + name + "." + std::to_string(platform.processId()) + "." +
               std::to_string(counter.fetch_add(1)) + ".tmp";
    std::unique_ptr<WritableFile> file = platform.createNewFile(tempPath, mode, error);
    if (file || !platform.alreadyExists(error)) return file;
  }
  return nullptr;
}

// The process id in a temporary file's name ".<name>.<pid>.<n>.tmp", or 0 when the name is not of
// that form.
int64_t writerOfTemporary(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + kSuffix.size() || name.front() != '.' || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  const size_t counterDot = name.rfind('.');
  if (counterDot == std::string_view::npos || counterDot == 0) return 0;
  const size_t pidDot = name.rfind('.', counterDot - 1);
  if (pidDot == std::string_view::npos || pidDot == 0) return 0;
  const std::string_view counter = name.substr(counterDot + 1);
  const std::string_view pid = name.substr(pidDot + 1, counterDot - pidDot - 1);
  const auto allDigits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!allDigits(counter) || !allDigits(pid) || pid.size() > 9) return 0;
  return std::stol(std::string(pid));
}

}  // namespace

Lines readLineFile(const std::string& path, Platform& platform) {
  SystemError error = kNoError;
  const std::unique_ptr<ReadableFile> file = platform.openForReading(path, error);
  if (!file) throw openError(path, error, platform);

  std::string content;
  if (const std::optional<uint64_t> size = file->sizeHint()) {
    content.reserve(static_cast<size_t>(*size));
  }
  char buffer[1 << 16];
  for (;;) {
    size_t got = 0;
    if (const SystemError readError = file->read(buffer, sizeof buffer, got)) {
      throw openError(path, readError, platform);
    }
    if (got == 0) break;
    content.append(buffer, got);
  }

  Lines lines;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(content, start, i - start);
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < content.size()) lines.emplace_back(content, start, std::string::npos);
  return lines;
}

namespace {

// One atomic replacement of a file: a new temporary file beside the target, written, then synced
// and renamed over the target by commit(). Until then the target is untouched; a write that is
// not committed takes its temporary file away again when it goes.
class AtomicWrite {
 public:
  AtomicWrite(const std::string& path, Platform& platform, const AtomicFileOptions& options = {})
      : path_(path), platform_(platform), onlyIfAbsent_(options.onlyIfAbsent) {
    splitPath(path, dirPart_, name_);
    NewFileMode mode;
    mode.permissions = options.permissions;
    mode.permissionsOf = path;
    mode.ownerOfDirectory = options.ownerOfDirectory;
    mode.directory = dirPart_;
    SystemError error = kNoError;
    file_ = createTemporary(dirPart_, name_, mode, tempPath_, error, platform_);
    if (!file_) throw createError(path_, error, platform_);
  }
  ~AtomicWrite() {
    if (committed_ || keepTemporary_) return;
    file_.reset();
    platform_.deleteFile(tempPath_);
  }
  AtomicWrite(const AtomicWrite&) = delete;
  AtomicWrite& operator=(const AtomicWrite&) = delete;

  // Appends to the temporary file; raises the file's "Unable to create file" text.
  void append(std::string_view bytes) {
    if (const SystemError error = file_->append(bytes)) throw createError(path_, error, platform_);
  }
  template <typename LineList>
  void appendLines(const LineList& lines) {
    if (const SystemError error = writeLines(*file_, lines)) {
      throw createError(path_, error, platform_);
    }
  }
  const std::string& path() const { return path_; }

  // Puts the file in place; false when it must not replace one and `path` exists (the temporary
  // file then goes when this object does).
  bool commit(const ReplaceHooks* hooks = nullptr) {
    // The first failure's reason is the one reported.
    SystemError error = file_->sync();
    if (const SystemError closeError = file_->close(); error == kNoError) error = closeError;
    if (error != kNoError) throw createError(path_, error, platform_);
    if (hooks != nullptr && hooks->beforeRename) keepTemporary_ = hooks->beforeRename(tempPath_);
    if (onlyIfAbsent_) {
      // A link fails on an existing name, where a rename would replace it.
      if (const SystemError linkError = platform_.linkFile(tempPath_, path_)) {
        if (platform_.alreadyExists(linkError)) return false;
        throw createError(path_, linkError, platform_);
      }
      platform_.deleteFile(tempPath_);
    } else if (const SystemError renameError = platform_.renameFile(tempPath_, path_)) {
      throw createError(path_, renameError, platform_);
    }
    committed_ = true;
    if (hooks != nullptr && hooks->afterRename) hooks->afterRename();
    // Without this the rename itself may be lost in a crash, leaving the old file after a write
    // that was reported as done.
    if (const SystemError syncError = platform_.syncDirectory(dirPart_)) {
      throw createError(path_, syncError, platform_);
    }
    return true;
  }

 private:
  std::string path_;
  Platform& platform_;
  std::string dirPart_;
  std::string name_;
  std::string tempPath_;
  std::unique_ptr<WritableFile> file_;
  bool onlyIfAbsent_ = false;
  bool committed_ = false;
  bool keepTemporary_ = false;  // asked for by ReplaceHooks::beforeRename
};

template <typename LineList>
void writeLineFileOf(const std::string& path, const LineList& lines, const ReplaceHooks* hooks,
                     Platform& platform) {
  AtomicWrite write(path, platform);
  write.appendLines(lines);
  write.commit(hooks);
}

// The sink of writeLineStream: the file is created at the first line, and the lines go out in
// blocks.
class StreamSink : public LineSink {
 public:
  StreamSink(const std::string& path, const ReplaceHooks* hooks, Platform& platform)
      : path_(path), hooks_(hooks), platform_(platform) {}

  void put(std::string_view line) override {
    if (!write_) {
      write_.emplace(path_, platform_);
      buffer_.reserve(kChunk + 256);
    }
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kChunk) flush();
  }

  void putLines(std::string_view lines) override {
    if (lines.empty()) return;
    if (!write_) {
      write_.emplace(path_, platform_);
      buffer_.reserve(kChunk + 256);
    }
    if (buffer_.size() + lines.size() < kChunk) {
      buffer_ += lines;
      return;
    }
    flush();
    write_->append(lines);
  }

  // Writes what is left and replaces the file; false when no line came, and nothing was created.
  bool finish() {
    if (!write_) return false;
    flush();
    write_->commit(hooks_);
    return true;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;

  void flush() {
    write_->append(buffer_);
    buffer_.clear();
  }

  std::string path_;
  const ReplaceHooks* hooks_;
  Platform& platform_;
  std::optional<AtomicWrite> write_;
  std::string buffer_;
};

}  // namespace

void writeLineFile(const std::string& path, const Lines& lines, Platform& platform) {
  writeLineFileOf(path, lines, nullptr, platform);
}

bool writeFileAtomically(const std::string& path, std::string_view bytes,
                         const AtomicFileOptions& options, Platform& platform) {
  AtomicWrite write(path, platform, options);
  write.append(bytes);
  return write.commit();
}

void writeLineViews(const std::string& path, const std::vector<std::string_view>& lines,
                    const ReplaceHooks* hooks, Platform& platform) {
  writeLineFileOf(path, lines, hooks, platform);
}

bool writeLineStream(const std::string& path, const std::function<bool(LineSink&)>& produce,
                     const ReplaceHooks* hooks, Platform& platform) {
  StreamSink sink(path, hooks, platform);
  if (!produce(sink)) return false;
  return sink.finish();
}

bool fileExists(const std::string& path, Platform& platform) { return platform.fileExists(path); }

void deleteFile(const std::string& path, Platform& platform) {
  if (const SystemError error = platform.deleteFile(path)) {
    throw fileError("Unable to delete file ", path, error, platform);
  }
}

void removeStaleTemporaries(const std::string& dir, Platform& platform) {
  const std::string dirPart = dir.empty() ? dir : joinPath(dir, "");
  for (const std::string& name : platform.listDirectory(dir)) {
    const int64_t writer = writerOfTemporary(name);
    // A writer that still runs may be about to rename its file; only the dead leave litter.
    if (writer <= 0 || writer == platform.processId()) continue;
    if (platform.processRunning(writer)) continue;
    platform.deleteFile(dirPart + name);
  }
}

}  // namespace punchvane

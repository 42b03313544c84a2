/*
 * Collects log lines in one growing string and passes the whole string to the engine's zip writer
 * on request. Lines can be buffered before a target is set, but Dump needs a successful Open
 * first. Dumping does not empty the buffer, so a later Dump contains the earlier lines again.
 */
#include "Log/StaticFileLogger.h"

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "engine/core/Zip.h"

namespace Wrenfel {

namespace fs = std::filesystem;

StaticFileLogger::~StaticFileLogger() { StaticFileLogger::Dispose(false); }

void StaticFileLogger::Open(const std::string& logFile, const std::string& fileName) {
  fs::path folder = fs::path(logFile).parent_path();
  if (folder.empty()) {
    throw fs::filesystem_error("StaticFileLogger: the log file has no folder", fs::path(logFile),
                               std::make_error_code(std::errc::invalid_argument));
  }
  // Runs before either name is stored, so an exception here leaves the previous target in force.
  if (!fs::is_directory(folder)) fs::create_directories(folder);  // a file in the way fails here
  fileName_ = fileName;
  logFile_ = logFile;
}

void StaticFileLogger::WriteLog(LogLevel, const std::string& message) { WriteLog(message); }

void StaticFileLogger::WriteLog(const std::string& message) {
  if (stopWrite_) return;
  try {
    // Grow first, so a failed allocation leaves no half line behind.
    if (message.size() + 1 > builder_.max_size() - builder_.size())
      throw std::length_error("log buffer full");
    // Room for the text and its line feed is reserved together, so the two appends below cannot
    // fail halfway.
    builder_.reserve(builder_.size() + message.size() + 1);
    builder_.append(message);
    builder_.push_back('\n');
  } catch (...) {
    // Nothing clears this flag again. Swallowing the exception keeps a full buffer from breaking
    // the code that logs.
    stopWrite_ = true;
  }
}

void StaticFileLogger::Dump() {
  // The optional tells "never opened" apart from an empty file name, which is accepted.
  if (!fileName_) throw std::logic_error("StaticFileLogger: Dump before Open");
  const std::string& path = logFile_;

  const engine::ZipEntry entries[] = {{*fileName_ + ".log", builder_}};
  try {
    engine::WriteZipFile(path, entries);
  } catch (const engine::ZipError& e) {
    const std::string message = std::string("StaticFileLogger: ") + e.what();
    // A non-zero system error keeps its code in a filesystem_error; other zip failures carry only
    // their message.
    if (e.SystemError() != 0)
      throw fs::filesystem_error(message, fs::path(path),
                                 std::error_code(e.SystemError(), std::generic_category()));
    throw std::runtime_error(message);
  }
}

void StaticFileLogger::Close() { Dispose(); }

void StaticFileLogger::Dispose() { Dispose(true); }

void StaticFileLogger::Dispose(bool) {
  if (disposed_) return;
  disposed_ = true;
}

}  // namespace Wrenfel

#pragma once
// A sink that keeps every line in memory, for the life of the object, and writes them all into
// a zip file on request: one entry named fileName + ".log", UTF-8 text, one line feed after each
// line. Nothing touches the disk until Dump.
//
// If the buffer cannot grow (memory exhausted), the logger stops buffering for good and drops
// later lines silently; what it holds can still be dumped. Close and Dispose only mark the
// object disposed: it keeps buffering and Dump keeps working. Not thread-safe.
#include <optional>
#include <string>

#include "Log/Logger.h"

namespace Wrenfel {

class StaticFileLogger : public Logger {
 public:
  StaticFileLogger() = default;
  ~StaticFileLogger() override;
  StaticFileLogger(const StaticFileLogger&) = delete;
  StaticFileLogger& operator=(const StaticFileLogger&) = delete;

  // Creates the folder of logFile (with its parents) when missing and remembers both names;
  // writes nothing. A file system error reaches the caller and leaves the previous target. A
  // logFile without a folder part is refused the same way.
  void Open(const std::string& logFile, const std::string& fileName);

  void WriteLog(LogLevel level, const std::string& message) override;
  void WriteLog(const std::string& message);

  // Writes every line buffered so far into a new zip file at LogFile, replacing any file there.
  // Throws when Open was never called or the file cannot be written; the buffer stays as it is.
  void Dump();

  void Close();
  void Dispose();

  // The target of the last successful Open; empty until then.
  const std::string& LogFile() const { return logFile_; }

 protected:
  // Called by Dispose and Close with true and by the destructor with false; marks the logger
  // disposed the first time. A subclass that holds something releases it here and calls this.
  // (The destructor reaches this class's own version only.)
  virtual void Dispose(bool disposing);

 private:
  std::string logFile_;
  std::optional<std::string> fileName_;
  std::string builder_;
  bool stopWrite_ = false;
  bool disposed_ = false;
};

}  // namespace Wrenfel

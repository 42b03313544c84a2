#include "Log/StaticFileLogger.h"

#include <zip.h>

#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

namespace Wrenfel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ThrowZipError(const std::string& what, const std::string& path, zip_error_t* error) {
  std::string message = "StaticFileLogger: " + what + " \"" + path + "\": " + zip_error_strerror(error);
  int sys = zip_error_code_system(error);
  if (zip_error_system_type(error) == ZIP_ET_SYS && sys != 0) {
    throw fs::filesystem_error(message, fs::path(path), std::error_code(sys, std::generic_category()));
  }
  throw std::runtime_error(message);
}

}  // namespace

StaticFileLogger::~StaticFileLogger() { StaticFileLogger::Dispose(false); }

void StaticFileLogger::Open(const std::string& logFile, const std::string& fileName) {
  fs::path folder = fs::path(logFile).parent_path();
  if (folder.empty()) {
    throw fs::filesystem_error("StaticFileLogger: the log file has no folder", fs::path(logFile),
                               std::make_error_code(std::errc::invalid_argument));
  }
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
    builder_.reserve(builder_.size() + message.size() + 1);
    builder_.append(message);
    builder_.push_back('\n');
  } catch (...) {
    stopWrite_ = true;
  }
}

void StaticFileLogger::Dump() {
  if (!fileName_) throw std::logic_error("StaticFileLogger: Dump before Open");
  const std::string& path = logFile_;

  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> guard(&error, zip_error_fini);
    ThrowZipError("cannot create", path, &error);
  }

  // The source borrows the buffer; the archive is written, or discarded, before we return.
  zip_source_t* source = zip_source_buffer(archive, builder_.data(), builder_.size(), 0);
  if (!source || zip_file_add(archive, (*fileName_ + ".log").c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
    if (source) zip_source_free(source);
    std::string what = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("StaticFileLogger: cannot add the log to \"" + path + "\": " + what);
  }
  if (zip_close(archive) < 0) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)),
                  zip_error_code_system(zip_get_error(archive)));
    std::unique_ptr<zip_error_t, void (*)(zip_error_t*)> guard(&error, zip_error_fini);
    zip_discard(archive);
    ThrowZipError("cannot write", path, &error);
  }
}

void StaticFileLogger::Close() { Dispose(); }

void StaticFileLogger::Dispose() { Dispose(true); }

void StaticFileLogger::Dispose(bool) {
  if (disposed_) return;
  disposed_ = true;
}

}  // namespace Wrenfel

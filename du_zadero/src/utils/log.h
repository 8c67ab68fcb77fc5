// The single logging entry of the SDK and its process-wide sink.
//
// Callers format into a 1024-byte buffer and pass it to log_message; the logger
// filters by its threshold, adds the level's prefix and ends the line with one
// newline (newlines at the end of the text are dropped), and writes
// either to standard output or, once redirected, to the log file.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace dovoradad {

enum LogLevel {
  LOG_LEVEL_DEBUG = 0,
  LOG_LEVEL_TRACE = 1,
  LOG_LEVEL_HUMAN_ACTION_INFO = 2,
  LOG_LEVEL_WARNING = 3,
  LOG_LEVEL_ERROR = 4,
};

class Logger {
 public:
  static Logger& instance();

  void write(int level, const char* text);
  void set_threshold(int level);
  int threshold();
  static const char* prefix(int level);
  // 0 on success or for a null path, -1 when the file cannot be opened or
  // does not take the stream's header line, -8 when the path names something
  // other than a regular file (a pipe, a device, a directory). The file is
  // opened before the lock is taken, so a slow open never holds other
  // threads' lines.
  int redirect(const char* path, bool truncate);

 private:
  Logger() = default;

  int threshold_ = LOG_LEVEL_WARNING;
  std::FILE* file_ = nullptr;
  std::recursive_mutex lock_;
};

void log_message(int level, const char* text);

// A line about a state that holds frame after frame (a package part that
// lacks a key): written when its text changes, not once per frame. An empty
// text (the state mended) writes nothing and lets the next fault speak.
class ChangedLine {
 public:
  void write(int level, const std::string& text);

 private:
  std::string last_;
};

}  // namespace dovoradad

// Formats into the customary 1024-byte buffer and logs it.
#define DZ_LOG(level, ...)                                     \
  do {                                                         \
    char dz_log_buffer_[1024];                                 \
    std::snprintf(dz_log_buffer_, sizeof(dz_log_buffer_), __VA_ARGS__); \
    ::dovoradad::log_message((level), dz_log_buffer_);         \
  } while (0)

#define DZ_LOGE(...) DZ_LOG(::dovoradad::LOG_LEVEL_ERROR, __VA_ARGS__)
#define DZ_LOGW(...) DZ_LOG(::dovoradad::LOG_LEVEL_WARNING, __VA_ARGS__)
#define DZ_LOGD(...) DZ_LOG(::dovoradad::LOG_LEVEL_DEBUG, __VA_ARGS__)

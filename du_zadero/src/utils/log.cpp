#include "utils/log.h"

#include <pthread.h>

#include <climits>
#include <cstring>
#include <ctime>

#include "du_zadero_utils.h"
#include "dz/regular_file.h"
#include "utils/version.h"

namespace dovoradad {

namespace {

// Creation is double-checked: concurrent first calls make exactly one logger
// and every thread sees it fully built. It is never destroyed, so lines logged
// from other static destructors still have a sink.
std::atomic<Logger*> g_logger{nullptr};
std::mutex g_creation_mutex;

const char* const kPrefixes[5] = {
    "==== marlowen debug ==== ",
    "==== marlowen trace ==== ",
    "==== marlowen debug human action info ==== ",
    "==== marlowen warning ==== ",
    "==== marlowen error ==== ",
};

}  // namespace

Logger& Logger::instance() {
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr) {
    std::lock_guard<std::mutex> guard(g_creation_mutex);
    logger = g_logger.load(std::memory_order_relaxed);
    if (logger == nullptr) {
      logger = new Logger();
      g_logger.store(logger, std::memory_order_release);
    }
  }
  return *logger;
}

const char* Logger::prefix(int level) {
  // Tested unsigned, so negative levels fall to the unknown prefix too.
  if (static_cast<unsigned>(level) <= 4u) return kPrefixes[level];
  return "==== marlowen UNKOWN ==== ";
}

void Logger::write(int level, const char* text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (level < threshold_) return;
  if (text == nullptr) text = "";
  // Many texts end in a newline of their own: one line each all the same,
  // never an empty one after it.
  int length = static_cast<int>(strnlen(text, INT_MAX));
  while (length > 0 && text[length - 1] == '\n') --length;
  const char* pre = prefix(level);
  if (file_ != nullptr) {
    std::fprintf(file_, "%s(%p) %.*s\n", pre, reinterpret_cast<const void*>(pthread_self()),
                 length, text);
    std::fflush(file_);
  } else {
    std::printf("%s%.*s\n", pre, length, text);
  }
}

void Logger::set_threshold(int level) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  threshold_ = level;
}

int Logger::threshold() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return threshold_;
}

int Logger::redirect(const char* path, bool truncate) {
  std::FILE* opened = nullptr;
  int code = 0;
  if (path != nullptr) {
    const dz::FileOpen result = dz::OpenRegularFileForWriting(path, truncate, &opened);
    if (result != dz::FileOpen::kOpened) code = result == dz::FileOpen::kNotRegular ? -8 : -1;
  }
  if (opened != nullptr) {
    // Nobody else holds the new file yet: the header goes in before it is
    // published.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[64];
    asctime_r(&local, when);  // 24 characters and a newline: the header's one
    const bool written = std::fprintf(opened, "#SDK Version# %s ------> start of log stream: %s",
                                      version_text(), when) > 0 &&
                         std::fflush(opened) == 0;
    // A file that opens but takes no bytes (a full disk, a size limit, a
    // file system without writes) would swallow every later line unseen.
    if (!written) {
      std::fclose(opened);
      opened = nullptr;
      code = -1;
    }
  }
  std::FILE* previous = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    previous = file_;
    file_ = opened;
  }
  // Failed closes are not reported: the logger does not log about itself.
  if (previous != nullptr) std::fclose(previous);
  return code;
}

void log_message(int level, const char* text) { Logger::instance().write(level, text); }

void ChangedLine::write(int level, const std::string& text) {
  if (text == last_) return;
  last_ = text;
  if (!text.empty()) log_message(level, text.c_str());
}

}  // namespace dovoradad

DU_ZADERO_API int du_zadero_set_log_level(int level) {
  dovoradad::Logger::instance().set_threshold(level);
  return 0;
}

DU_ZADERO_API int du_zadero_get_log_level(int* level) {
  if (level == nullptr) {
    DZ_LOGE("du_zadero_get_log_level: no place for the level");
    return -1;
  }
  *level = dovoradad::Logger::instance().threshold();
  return 0;
}

DU_ZADERO_API int du_zadero_redirect_log_to_file(const char* path, int overwrite) {
  const int code = dovoradad::Logger::instance().redirect(path, overwrite != 0);
  // Refused, the lines stay on standard output: this one says why there.
  if (code != 0) {
    DZ_LOGE("du_zadero_redirect_log_to_file: %s refused (%s)", path,
            code == -8 ? "not a regular file" : "cannot be opened or written");
  }
  return code;
}

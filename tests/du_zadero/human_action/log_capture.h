// Captures the library's log lines in a file for the length of a test.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "utils/log.h"

namespace dztest {

class LogCapture {
 public:
  explicit LogCapture(int threshold) {
    char path[] = "/tmp/dz_ha_logXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    path_ = path;
    auto& logger = dovoradad::Logger::instance();
    old_threshold_ = logger.threshold();
    logger.set_threshold(threshold);
    logger.redirect(path_.c_str(), true);
  }
  ~LogCapture() {
    auto& logger = dovoradad::Logger::instance();
    logger.redirect(nullptr, false);
    logger.set_threshold(old_threshold_);
    unlink(path_.c_str());
  }

  // Message texts written since the capture began, prefixes removed.
  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#SDK Version#", 0) == 0 || line.empty()) continue;
      const size_t close = line.find(") ");
      lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
  }

 private:
  std::string path_;
  int old_threshold_ = 3;
};

}  // namespace dztest

// Runs a step and returns what the logger wrote to standard output meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace dz_test {

inline std::string CapturedLog(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// One error line as the logger writes it: the text without the newlines
// at its end, then one.
inline std::string ErrorLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return "==== marlowen error ==== " + text + "\n";
}

}  // namespace dz_test

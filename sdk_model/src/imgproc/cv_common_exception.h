// The perception libraries' exception: a runtime error carrying a result code.
#pragma once

#include <stdexcept>
#include <string>

class CV_Common_DEV_Exception : public std::runtime_error {
 public:
  CV_Common_DEV_Exception(const std::string& what, int code)
      : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Thrown by model constructors and tracker factories; the create entries
// catch exactly this type and return its code (-8: no usable model).
class CV_Common_Exception : public CV_Common_DEV_Exception {
 public:
  using CV_Common_DEV_Exception::CV_Common_DEV_Exception;
};

// The image base library's exception: an int code and a message. The standard
// base is built with an empty text, so what() is empty; callers read Message().
#pragma once

#include <stdexcept>
#include <string>

class User_Process_Exception : public std::runtime_error {
 public:
  User_Process_Exception(int code, std::string message)
      : std::runtime_error(""), code_(code), message_(std::move(message)) {}
  ~User_Process_Exception() override {}

  int Code() const { return code_; }
  const std::string& Message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

// Property names of a delegate bound to handlers of the parsed JSON value.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <rapidjson/document.h>

namespace glimmerix {

class ExtensionPropertyBinding {
 public:
  using Handler = std::function<int(const rapidjson::Document&)>;

  // -20 for a name without a handler, else the handler's result.
  int ProcessPropertyFunc(const std::string& name, const rapidjson::Document& document) const;

 protected:
  void Bind(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace glimmerix

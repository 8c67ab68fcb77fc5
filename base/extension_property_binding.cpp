/*
 * Dispatches by exact, case-sensitive name through the map that Bind fills, where a later binding
 * replaces an earlier one.
 */
#include "extension_property_binding.h"

namespace glimmerix {

int ExtensionPropertyBinding::ProcessPropertyFunc(const std::string& name,
                                                  const rapidjson::Document& document) const {
  const auto found = handlers_.find(name);
  if (found == handlers_.end()) return -20;
  return found->second(document);
}

}  // namespace glimmerix

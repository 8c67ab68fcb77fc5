// One-layer net descriptions written in place: each top of the layer named
// as each of its bottoms in turn, for the tests that ask an in-place layer to
// be refused or to compute what it computes apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dz_test {

// Where each quoted name after `key` ("top: \"", "bottom: \"") starts, and
// the name.
inline std::vector<std::pair<size_t, std::string>> namesAfter(const std::string& text, const std::string& key) {
  std::vector<std::pair<size_t, std::string>> found;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t start = at + key.size(), end = text.find('"', start);
    if (end == std::string::npos) break;
    found.emplace_back(start, text.substr(start, end - start));
  }
  return found;
}

inline std::vector<std::string> topNames(const std::string& text) {
  std::vector<std::string> names;
  for (const auto& top : namesAfter(text, "top: \"")) names.push_back(top.second);
  return names;
}

struct InPlaceVariant {
  std::string text;               // the description with one top renamed
  std::vector<std::string> tops;  // its tops, in the order of topNames
  std::string label;              // "top T in place of bottom B"
};

inline std::vector<InPlaceVariant> inPlaceVariants(const std::string& text) {
  const auto tops = namesAfter(text, "top: \""), bottoms = namesAfter(text, "bottom: \"");
  std::vector<InPlaceVariant> variants;
  for (size_t t = 0; t < tops.size(); ++t)
    for (size_t b = 0; b < bottoms.size(); ++b) {
      InPlaceVariant v;
      v.text = text.substr(0, tops[t].first) + bottoms[b].second + text.substr(tops[t].first + tops[t].second.size());
      v.tops = topNames(text);
      v.tops[t] = bottoms[b].second;
      v.label = "top " + std::to_string(t) + " in place of bottom " + std::to_string(b);
      variants.push_back(std::move(v));
    }
  return variants;
}

}  // namespace dz_test

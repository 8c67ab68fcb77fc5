/*
 * Parses package JSON under a size and a depth limit, and tells from a path alone whether an entry
 * is a package's description. The parser sends its events to a builder that counts open arrays and
 * objects and passes the rest on to the library's DOM builder. A refused level or a syntax error
 * ends the parse, and the caller then gets a reason instead of a document.
 */
#include "effect/package/package_json.h"

#include <new>
#include <string>

namespace dovoradad {

namespace {

using nlohmann::json;

// Builds the document like the library's own DOM builder, but stops the parse
// as soon as arrays and objects nest deeper than the limit, so a hostile text
// never becomes a deep tree.
class DepthLimitedBuilder final : public nlohmann::json_sax<json> {
 public:
  // The library builder writes straight into `*root`, so the root must outlive this object and
  // holds a partial tree when a parse stops early.
  explicit DepthLimitedBuilder(json* root) : builder_(*root, /*allow_exceptions=*/false) {}

  bool null() override { return builder_.null(); }
  bool boolean(bool v) override { return builder_.boolean(v); }
  bool number_integer(number_integer_t v) override { return builder_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return builder_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override {
    return builder_.number_float(v, s);
  }
  bool string(string_t& v) override { return builder_.string(v); }
  bool binary(binary_t& v) override { return builder_.binary(v); }
  // Enter() comes first, so a level that is refused never reaches the library builder.
  bool start_object(std::size_t n) override { return Enter() && builder_.start_object(n); }
  bool key(string_t& v) override { return builder_.key(v); }
  bool end_object() override {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t n) override { return Enter() && builder_.start_array(n); }
  bool end_array() override {
    --depth_;
    return builder_.end_array();
  }
  // The text is copied because the exception belongs to the parser; returning false ends the
  // parse.
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    error_ = e.what();
    (void)position;
    (void)token;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }

 private:
  // The outermost array or object is level 1, so 200 nested levels pass and the 201st is refused.
  // Siblings do not add up, because each end event takes its level off again.
  bool Enter() {
    if (++depth_ > kMaxPackageJsonDepth) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<json> builder_;
  int depth_ = 0;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

int ParsePackageJson(const char* text, size_t size, json* out, std::string* error) {
  std::string reason;
  if (size > kMaxPackageJsonBytes) {
    reason = "text longer than " + std::to_string(kMaxPackageJsonBytes) + " bytes";
  } else if (text == nullptr && size != 0) {
    reason = "no text";
  } else {
    try {
      // Parsing fills a local document that is moved out only on success, so after a failure
      // `*out` still holds what it held before.
      json document;
      DepthLimitedBuilder builder(&document);
      // Null text of size 0 is read as an empty text, which fails as a syntax error like any other
      // empty input.
      const char* begin = text ? text : "";
      const bool ok = json::sax_parse(begin, begin + size, &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
      if (ok) {
        *out = std::move(document);
        return 0;
      }
      // A level refused by Enter() stops the parse without a parse_error event, so error() is
      // empty then and the depth flag has to be asked first.
      reason = builder.too_deep()
                   ? "nesting deeper than " + std::to_string(kMaxPackageJsonDepth) + " levels"
                   : builder.error();
      if (reason.empty()) reason = "syntax error";
    } catch (const std::bad_alloc&) {
      reason = "out of memory";
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  if (error) *error = reason;
  return -8;
}

bool IsJsonInOwnFolder(const std::string& path, std::string* directory) {
  if (path.empty()) return false;
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return false;
  // "cat/cat.json" has folder "cat" and stem "cat" and passes, with directory "cat";
  // "cat/sub/cat.json" has stem "sub/cat" and fails. In "a.json/b" the ".json" lies before the
  // slash and is not used as the end of the stem.
  const size_t json_at = path.find(".json");
  const std::string folder = path.substr(0, slash);
  // Without a ".json" after the first "/" the stem runs to the end.
  const std::string stem = path.substr(slash + 1, json_at == std::string::npos || json_at < slash
                                                      ? std::string::npos
                                                      : json_at - slash - 1);
  if (folder != stem) return false;
  if (directory) *directory = path.substr(0, path.rfind('/'));
  return true;
}

}  // namespace dovoradad

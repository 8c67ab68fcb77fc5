// Text model descriptions: 'key: value' pairs and 'key { ... }' blocks read
// into a tree of ordered maps, with typed accessors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mvrwrapper/input_stream.h"

namespace hpc {
namespace mvrwrapper {

class PrototxtMap;

// One value: empty, a plain word, a quoted string or a child map. Bit 0 of
// the kind marks a string, bit 1 the quoted form.
class PrototxtValue {
 public:
  enum Kind : int { EMPTY = 0, STRING = 1, QUOTED = 3, MAP = 4 };

  PrototxtValue() = default;
  PrototxtValue(const PrototxtValue& other);
  PrototxtValue(PrototxtValue&& other) noexcept;
  PrototxtValue& operator=(const PrototxtValue& other);
  PrototxtValue& operator=(PrototxtValue&& other) noexcept;
  ~PrototxtValue();

  // A strdup copy of text.
  static PrototxtValue fromString(const char* text, bool quoted);
  // Takes ownership of map.
  static PrototxtValue fromMap(PrototxtMap* map);

  int kind() const { return kind_; }
  bool isString() const { return (kind_ & 1) != 0; }
  bool isMap() const { return kind_ == MAP; }
  // The text of a string value, else null.
  const char* text() const { return isString() ? static_cast<const char*>(payload_) : nullptr; }
  // The child map of a map value, else null.
  PrototxtMap* map() const { return isMap() ? static_cast<PrototxtMap*>(payload_) : nullptr; }
  // Frees the payload; kind 0.
  void reset();

  // Conversions of a string value with the C library (trailing characters
  // ignored; fails only when nothing converts). Out is written on success.
  bool toInt(int& out) const;
  bool toLong(long& out) const;
  bool toInt64(int64_t& out) const;
  bool toUInt(unsigned& out) const;
  bool toULong(unsigned long& out) const;
  bool toUInt64(uint64_t& out) const;
  bool toFloat(float& out) const;
  bool toDouble(double& out) const;
  // Exactly "true" or "false".
  bool toBool(bool& out) const;
  bool toString(std::string& out) const;

 private:
  int kind_ = EMPTY;
  void* payload_ = nullptr;
};

// Keys ordered byte-wise; each key holds its values in input order.
class PrototxtMap : public std::map<std::string, std::vector<PrototxtValue>> {};

// A non-owning handle on a map of a parsed tree; the default handle is empty
// and every accessor on it fails.
class PrototxtNode {
 public:
  PrototxtNode() = default;
  explicit PrototxtNode(const PrototxtMap* map) : map_(map) {}
  bool empty() const { return map_ == nullptr; }
  const PrototxtMap* map() const { return map_; }

  // Value number index (0 in the short forms) of key, converted; false
  // without writing out when the handle is empty, the key or value is
  // missing, the value is not a string or does not convert.
  bool getInt(const std::string& key, int& out) const;
  bool getInt(const std::string& key, size_t index, int& out) const;
  bool getLong(const std::string& key, long& out) const;
  bool getLong(const std::string& key, size_t index, long& out) const;
  bool getInt64(const std::string& key, int64_t& out) const;
  bool getInt64(const std::string& key, size_t index, int64_t& out) const;
  bool getUInt(const std::string& key, unsigned& out) const;
  bool getUInt(const std::string& key, size_t index, unsigned& out) const;
  bool getULong(const std::string& key, unsigned long& out) const;
  bool getULong(const std::string& key, size_t index, unsigned long& out) const;
  bool getUInt64(const std::string& key, uint64_t& out) const;
  bool getUInt64(const std::string& key, size_t index, uint64_t& out) const;
  bool getFloat(const std::string& key, float& out) const;
  bool getFloat(const std::string& key, size_t index, float& out) const;
  bool getDouble(const std::string& key, double& out) const;
  bool getDouble(const std::string& key, size_t index, double& out) const;
  bool getBool(const std::string& key, bool& out) const;
  bool getBool(const std::string& key, size_t index, bool& out) const;
  bool getString(const std::string& key, std::string& out) const;
  bool getString(const std::string& key, size_t index, std::string& out) const;
  // The value must be a child map; out becomes a handle on it.
  bool getChild(const std::string& key, PrototxtNode& out) const;
  bool getChild(const std::string& key, size_t index, PrototxtNode& out) const;

  // First value of key: its text, or null when it is not a string.
  const char* getCString(const std::string& key) const;
  // First value of key: its map, or null when it is not a map.
  const PrototxtMap* getChildMap(const std::string& key) const;
  size_t count(const std::string& key) const;
  bool has(const std::string& key) const;
  // All values of key (repeated entries such as "layer"), or null.
  const std::vector<PrototxtValue>* findValues(const std::string& key) const;

 private:
  const PrototxtValue* valueAt(const std::string& key, size_t index) const;
  const PrototxtMap* map_ = nullptr;
};

enum PrototxtToken : int {
  TOKEN_END = 0x01,
  TOKEN_WORD = 0x02,
  TOKEN_QUOTED = 0x04,
  TOKEN_COLON = 0x08,
  TOKEN_OPEN = 0x10,
  TOKEN_CLOSE = 0x20,
  TOKEN_COMMENT = 0x40,
  TOKEN_ERROR = 0x100,
  TOKEN_BAD_ESCAPE = TOKEN_ERROR | 0x200,
  // A quoted string cut by the end of the input or a non-printable
  // character: an error that also ends the input.
  TOKEN_UNTERMINATED = TOKEN_ERROR | TOKEN_END,
};

// Deepest nesting of blocks the parser accepts.
constexpr int kMaxPrototxtDepth = 64;

// Parses a whole description into an empty map; false on a syntax error
// (the map then holds what was read before it and is to be discarded).
bool parsePrototxt(PrototxtMap& map, InputStream& stream);
// One map level: top level (nested false) ends at the end of the input, a
// nested one at its closing brace. lookahead carries a character read but
// not used (-1 for none) between tokens; depth counts the open blocks.
bool parsePrototxtMap(PrototxtMap& map, InputStream& stream, bool nested, int& lookahead,
                      int depth);
// The lexer: lookahead is a character already read (-1 for none); the one it
// reads but does not use goes to nextLookahead.
PrototxtToken nextPrototxtToken(std::string& text, InputStream& stream, int lookahead,
                                int& nextLookahead);
void appendPrototxtString(PrototxtMap& map, const std::string& key, const char* text, bool quoted);
// Takes ownership of child.
void appendPrototxtMap(PrototxtMap& map, const std::string& key, PrototxtMap* child);

}  // namespace mvrwrapper
}  // namespace hpc

// Lexer and parser of text model descriptions.
#include <cctype>
#include <memory>

#include "mvrwrapper/prototxt.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Below 128 the C locale's table; above it the current locale decides (in
// the C locale those bytes are neither space nor printable).
bool isSpace(int c) {
  if (c < 0) return false;
  if (c < 128) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return std::isspace(c) != 0;
}

bool isPrintable(int c) {
  if (c < 0) return false;
  if (c < 128) return c >= 0x20 && c <= 0x7E;
  return std::isprint(c) != 0;
}

PrototxtToken readQuoted(std::string& text, InputStream& stream) {
  for (;;) {
    int c = stream.getc();
    if (!isPrintable(c)) return TOKEN_UNTERMINATED;
    if (c == '"') return TOKEN_QUOTED;
    if (c == '\\') {
      c = stream.getc();
      switch (c) {
        case '"': break;
        case '\\': break;
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case -1: return TOKEN_UNTERMINATED;
        default: return TOKEN_BAD_ESCAPE;
      }
    }
    text.push_back(static_cast<char>(c));
  }
}

// The next token that is not a comment.
PrototxtToken nextToken(std::string& text, InputStream& stream, int& lookahead) {
  for (;;) {
    int next = -1;
    const PrototxtToken token = nextPrototxtToken(text, stream, lookahead, next);
    lookahead = next;
    if (token != TOKEN_COMMENT) return token;
  }
}

}  // namespace

PrototxtToken nextPrototxtToken(std::string& text, InputStream& stream, int lookahead,
                                int& nextLookahead) {
  int c = lookahead >= 0 ? lookahead : stream.getc();
  nextLookahead = -1;
  text.clear();
  while (isSpace(c)) c = stream.getc();
  if (c < 0) return TOKEN_END;
  switch (c) {
    case '"':
      return readQuoted(text, stream);
    case '#':
      do c = stream.getc();
      while (c >= 0 && c != '\n');
      return TOKEN_COMMENT;
    case ':': return TOKEN_COLON;
    case '{': return TOKEN_OPEN;
    case '}': return TOKEN_CLOSE;
    default: break;
  }
  do {
    text.push_back(static_cast<char>(c));
    c = stream.getc();
  } while (c >= 0 && !isSpace(c) && c != ':' && c != '{' && c != '}');
  nextLookahead = c;
  return TOKEN_WORD;
}

bool parsePrototxtMap(PrototxtMap& map, InputStream& stream, bool nested, int& lookahead,
                      int depth) {
  std::string key;
  std::string text;
  for (;;) {
    const PrototxtToken t = nextToken(key, stream, lookahead);
    if (t == TOKEN_CLOSE) return nested;
    // An unterminated quoted string where a key belongs is an error, even
    // though its token also marks the end of the input.
    if (t == TOKEN_END) return !nested;
    if (t != TOKEN_WORD) return false;
    PrototxtToken u = nextToken(text, stream, lookahead);
    if (u == TOKEN_COLON) {
      u = nextToken(text, stream, lookahead);
      if (u == TOKEN_WORD || u == TOKEN_QUOTED) {
        appendPrototxtString(map, key, text.c_str(), u == TOKEN_QUOTED);
        continue;
      }
    }
    if (u != TOKEN_OPEN || depth >= kMaxPrototxtDepth) return false;
    std::unique_ptr<PrototxtMap> child(new PrototxtMap());
    if (!parsePrototxtMap(*child, stream, true, lookahead, depth + 1)) return false;
    appendPrototxtMap(map, key, child.release());
  }
}

bool parsePrototxt(PrototxtMap& map, InputStream& stream) {
  int lookahead = -1;
  return parsePrototxtMap(map, stream, false, lookahead, 0);
}

}  // namespace mvrwrapper
}  // namespace hpc

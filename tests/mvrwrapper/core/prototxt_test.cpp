// Text description reader: lexer, parser rules and typed accessors.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "comma_locale.h"
#include "mvrwrapper/prototxt.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// {key:[value,...] ...}: plain words as they are, quoted strings in double
// quotes, bytes outside 0x20-0x7E as \xHH.
std::string dump(const PrototxtMap& map) {
  // Keys come out in the map's own iteration order, so expected strings list them sorted rather
  // than in input order. Child maps recurse through this function.
  std::string out = "{";
  bool firstKey = true;
  for (const auto& entry : map) {
    if (!firstKey) out += " ";
    firstKey = false;
    out += entry.first + ":[";
    for (size_t i = 0; i < entry.second.size(); ++i) {
      const PrototxtValue& v = entry.second[i];
      if (i > 0) out += ",";
      // A child map has no text to print, so it recurses and skips the character loop below.
      if (v.isMap()) {
        out += dump(*v.map());
        continue;
      }
      const bool quoted = v.kind() == PrototxtValue::QUOTED;
      if (quoted) out += "\"";
      // Quotes and backslashes inside a value are copied unescaped, so a value of a"b in quotes is
      // dumped as "a"b".
      for (const char* p = v.text(); *p != '\0'; ++p) {
        // Plain char may be signed. Without the cast, byte 0xC3 would be sign-extended and print
        // as \xFFFFFFC3 instead of \xC3.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c <= 0x7E) {
          out.push_back(static_cast<char>(c));
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        }
      }
      if (quoted) out += "\"";
    }
    out += "]";
  }
  return out + "}";
}

bool parse(const std::string& text, PrototxtMap& map) {
  // The length is passed explicitly, so a NUL byte inside the text reaches the parser instead of
  // ending the input.
  MemoryInputStream stream(text.data(), text.size());
  return parsePrototxt(map, stream);
}

// The tree of a text, or "FAIL".
std::string parseDump(const std::string& text) {
  PrototxtMap map;
  // Empty input succeeds and gives "{}", which keeps it distinct from a failed parse. Whatever a
  // failed parse left in the map is dropped.
  return parse(text, map) ? dump(map) : "FAIL";
}

TEST(Prototxt, ParserTable) {
  const struct {
    // A std::string rather than a char pointer, because one row holds a NUL in the middle and
    // needs its full 15 bytes.
    std::string text;
    std::string tree;
  } cases[] = {
      {"a: 1\na: 2\nb { c: x }", "{a:[1,2] b:[{c:[x]}]}"},
      {"b: { c: 3 }", "{b:[{c:[3]}]}"},
      {"b { c: 3 }", "{b:[{c:[3]}]}"},
      {"", "{}"},
      {"# only\n  # comments", "{}"},
      {" \t\r\n\v\f", "{}"},
      {"key: value # note", "{key:[value]}"},
      {"key: value#note", "{key:[value#note]}"},
      {"k: a\"b", "{k:[a\"b]}"},
      {"k: \"x\\ty\"", "{k:[\"x\\x09y\"]}"},
      {"k: \"a\\\"b\\\\c\\nd\"", "{k:[\"a\"b\\c\\x0Ad\"]}"},
      {"k: \"x\\qy\"", "FAIL"},               // unknown escape
      {"k: \"x\ty\"", "FAIL"},                // raw tab inside quotes
      {"k: \"open", "FAIL"},                  // unterminated value
      {"\"open", "FAIL"},                     // unterminated where a key belongs
      {"a { \"open", "FAIL"},
      {"k: \"\"", "{k:[\"\"]}"},
      {"a:1{", "FAIL"},
      {"}", "FAIL"},
      {"a { b: 1", "FAIL"},
      {"key value", "FAIL"},
      {": x", "FAIL"},
      {"\"k\": x", "FAIL"},
      {"a: }", "FAIL"},
      {"a: :", "FAIL"},
      {"a", "FAIL"},
      {"a:", "FAIL"},
      {"a {}", "{a:[{}]}"},
      {"a:b c:d", "{a:[b] c:[d]}"},
      {"a:b{c:d}", "FAIL"},
      {"a{b:1}a:2 a{ }", "{a:[{b:[1]},2,{}]}"},
      {"z: 1 a: 2 B: 3 _: 4", "{B:[3] _:[4] a:[2] z:[1]}"},  // byte-wise key order
      {"\xC3\xA9: 1 z: 2", "{z:[2] \xC3\xA9:[1]}"},
      {"k: \"\xC3\xA9\"", "FAIL"},  // not printable in the C locale
      {"k # comment\n: v", "{k:[v]}"},
      {std::string("k: 1 # a\0}\nc: 3", 15), "{c:[3] k:[1]}"},  // a comment runs to the line's end
      {"k: # comment\n v", "{k:[v]}"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the input text is printed to identify
  // the row.
  for (const auto& c : cases) EXPECT_EQ(c.tree, parseDump(c.text)) << c.text;
}

TEST(Prototxt, NestingLimit) {
  // Builds balanced input: nested(2) gives "a { a { v: 1 } }", so a failure can only come from the
  // depth.
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "a { ";
    text += "v: 1";
    for (int i = 0; i < levels; ++i) text += " }";
    return text;
  };
  PrototxtMap ok;
  ASSERT_TRUE(parse(nested(kMaxPrototxtDepth), ok));
  PrototxtNode node(&ok);
  // The same node is both source and result, so each pass steps one level down. A failed step must
  // stop the test, since later lookups would start from the wrong level.
  for (int i = 0; i < kMaxPrototxtDepth; ++i) ASSERT_TRUE(node.getChild("a", node)) << i;
  int v = 0;
  EXPECT_TRUE(node.getInt("v", v));
  EXPECT_EQ(1, v);

  PrototxtMap deep;
  // One level above the limit, paired with the success at exactly the limit, pins the boundary.
  EXPECT_FALSE(parse(nested(kMaxPrototxtDepth + 1), deep));
  // Far deeper input fails the same way instead of exhausting the stack.
  PrototxtMap deeper;
  EXPECT_FALSE(parse(nested(100000), deeper));
}

TEST(Prototxt, Lexer) {
  const std::string text = "word:{ } \"q\" # c\n";
  MemoryInputStream stream(text.data(), text.size());
  std::string t;
  // -1 means no character is pending. A word ends only when the character after it has been read,
  // so the lexer hands that character back through next.
  int lookahead = -1;
  int next = -1;
  EXPECT_EQ(TOKEN_WORD, nextPrototxtToken(t, stream, lookahead, next));
  EXPECT_EQ("word", t);
  EXPECT_EQ(':', next);
  // The ':' has already left the stream, so it must be passed back in as the lookahead or the
  // colon would be lost. Once it is used, next returns to -1.
  EXPECT_EQ(TOKEN_COLON, nextPrototxtToken(t, stream, next, next));
  EXPECT_EQ(-1, next);
  EXPECT_EQ(TOKEN_OPEN, nextPrototxtToken(t, stream, -1, next));
  EXPECT_EQ(TOKEN_CLOSE, nextPrototxtToken(t, stream, -1, next));
  EXPECT_EQ(TOKEN_QUOTED, nextPrototxtToken(t, stream, -1, next));
  EXPECT_EQ("q", t);
  EXPECT_EQ(TOKEN_COMMENT, nextPrototxtToken(t, stream, -1, next));
  EXPECT_EQ(TOKEN_END, nextPrototxtToken(t, stream, -1, next));
  // The unterminated code shares bits with both the end and the error codes, so a mask test for
  // either one matches it.
  EXPECT_TRUE(TOKEN_UNTERMINATED & TOKEN_END);
  EXPECT_TRUE(TOKEN_UNTERMINATED & TOKEN_ERROR);

  // A quoted value cut off by the end of the text, right after a backslash
  // too, is unterminated; an unknown escape is a bad one.
  const struct {
    std::string text;
    PrototxtToken token;
  } quoted[] = {{"\"ab", TOKEN_UNTERMINATED}, {"\"ab\\", TOKEN_UNTERMINATED}, {"\"a\\q\"", TOKEN_BAD_ESCAPE}};
  // Each text gets a fresh stream and a lookahead of -1, so nothing left in next by the previous
  // case leaks in.
  for (const auto& q : quoted) {
    MemoryInputStream s(q.text.data(), q.text.size());
    EXPECT_EQ(q.token, nextPrototxtToken(t, s, -1, next)) << q.text;
  }
}

class PrototxtGetters : public testing::Test {
 protected:
  void SetUp() override {
    // Key n holds six values of mixed kinds, indexed 0 to 5 in the order written; getters called
    // without an index read value 0. A failed ASSERT here keeps the test body from running.
    ASSERT_TRUE(parse("n: 12px n: -1 n: 3.7 n: abc n: \" 42\" n { x: 1 }\n"
                      "big: 9999999999 neg: -9999999999999999999999 f: 1e-3 "
                      "b: true b: false b: True b: 1 s: \"hello world\" s: plain",
                      map));
    node = PrototxtNode(&map);
  }
  PrototxtMap map;
  PrototxtNode node;
};

TEST_F(PrototxtGetters, NumericConversions) {
  // 77 is a marker: a getter that fails must leave its output untouched, which is checked after
  // the run of failures below.
  int i = 77;
  // Conversion stops at the first character that is not a digit, so "12px" reads as 12 and, below,
  // "3.7" as 3.
  EXPECT_TRUE(node.getInt("n", i));
  EXPECT_EQ(12, i);
  EXPECT_TRUE(node.getInt("n", 2, i));
  EXPECT_EQ(3, i);
  i = 77;
  EXPECT_FALSE(node.getInt("n", 3, i));  // abc
  EXPECT_FALSE(node.getInt("n", 5, i));  // a child map
  EXPECT_FALSE(node.getInt("n", 6, i));  // past the last value
  EXPECT_FALSE(node.getInt("missing", i));
  EXPECT_EQ(77, i);
  EXPECT_TRUE(node.getInt("n", 4, i));  // quoted, leading space
  EXPECT_EQ(42, i);

  unsigned u = 0;
  // "-1" is accepted for unsigned types and wraps to the largest value of each width.
  EXPECT_TRUE(node.getUInt("n", 1, u));
  EXPECT_EQ(4294967295u, u);
  unsigned long ul = 0;
  EXPECT_TRUE(node.getULong("n", 1, ul));
  EXPECT_EQ(ULONG_MAX, ul);
  uint64_t u64 = 0;
  EXPECT_TRUE(node.getUInt64("n", 1, u64));
  EXPECT_EQ(UINT64_MAX, u64);

  // 9999999999 fits in long but is cut to 32 bits for int.
  long l = 0;
  EXPECT_TRUE(node.getLong("big", l));
  EXPECT_EQ(9999999999L, l);
  EXPECT_TRUE(node.getInt("big", i));
  // The low 32 bits remain: 9999999999 - 2 * 4294967296 = 1410065407, for both int and unsigned.
  EXPECT_EQ(static_cast<int>(9999999999L), i);
  EXPECT_TRUE(node.getUInt("big", u));
  EXPECT_EQ(static_cast<unsigned>(9999999999UL), u);
  int64_t i64 = 0;
  EXPECT_TRUE(node.getInt64("neg", i64));
  EXPECT_EQ(INT64_MIN, i64);
  EXPECT_TRUE(node.getInt("neg", i));  // clamped by strtol, then truncated
  // With a 64-bit long the low 32 bits of LONG_MIN are all zero, so the expected int is 0, not
  // INT_MIN.
  EXPECT_EQ(static_cast<int>(LONG_MIN), i);

  float f = 0;
  EXPECT_TRUE(node.getFloat("f", f));
  EXPECT_EQ(std::strtof("1e-3", nullptr), f);
  EXPECT_TRUE(node.getFloat("n", 2, f));
  EXPECT_EQ(3.7f, f);
  double d = 0;
  EXPECT_TRUE(node.getDouble("n", 2, d));
  EXPECT_EQ(3.7, d);
  EXPECT_FALSE(node.getDouble("n", 3, d));
}

// A description's numbers use '.', whatever locale the application set:
// under a German LC_NUMERIC, strtod stops at the '.' and "3.7" would read as 3.
TEST_F(PrototxtGetters, DecimalsIgnoreTheApplicationLocale) {
  dz_test::CommaNumbers comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
  char probe[8];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  // Proves that the comma locale really is in force; otherwise the checks below would pass without
  // testing anything.
  ASSERT_STREQ("0,5", probe);
  float f = 0;
  EXPECT_TRUE(node.getFloat("n", 2, f));
  EXPECT_EQ(3.7f, f);
  double d = 0;
  EXPECT_TRUE(node.getDouble("n", 2, d));
  EXPECT_EQ(3.7, d);
}

TEST_F(PrototxtGetters, BoolStringChildAndQueries) {
  bool b = false;
  EXPECT_TRUE(node.getBool("b", b));
  EXPECT_TRUE(b);
  // The return value says whether the word was understood, not what it means: "false" returns true
  // and stores false.
  EXPECT_TRUE(node.getBool("b", 1, b));
  EXPECT_FALSE(b);
  // Set to true so that a refused word that still wrote false would be noticed.
  b = true;
  EXPECT_FALSE(node.getBool("b", 2, b));  // True
  EXPECT_FALSE(node.getBool("b", 3, b));  // 1
  EXPECT_TRUE(b);

  std::string s = "keep";
  EXPECT_TRUE(node.getString("s", s));
  EXPECT_EQ("hello world", s);
  EXPECT_TRUE(node.getString("s", 1, s));
  EXPECT_EQ("plain", s);
  s = "keep";
  EXPECT_FALSE(node.getString("n", 5, s));
  EXPECT_EQ("keep", s);

  PrototxtNode child;
  // Value 0 of n is the word "12px", not a map, so the lookup fails and child stays empty.
  EXPECT_FALSE(node.getChild("n", child));
  EXPECT_TRUE(child.empty());
  EXPECT_TRUE(node.getChild("n", 5, child));
  int x = 0;
  EXPECT_TRUE(child.getInt("x", x));
  EXPECT_EQ(1, x);

  EXPECT_STREQ("12px", node.getCString("n"));
  EXPECT_EQ(nullptr, node.getCString("missing"));
  EXPECT_EQ(nullptr, node.getChildMap("n"));
  EXPECT_EQ(6u, node.count("n"));
  EXPECT_EQ(0u, node.count("missing"));
  EXPECT_TRUE(node.has("big"));
  EXPECT_FALSE(node.has("missing"));
  ASSERT_NE(nullptr, node.findValues("b"));
  EXPECT_EQ(4u, node.findValues("b")->size());
  EXPECT_EQ(nullptr, node.findValues("missing"));

  // A node with no map behind it answers every query below as if the key were missing.
  PrototxtNode none;
  EXPECT_FALSE(none.getInt("n", x));
  EXPECT_FALSE(none.has("n"));
  EXPECT_EQ(0u, none.count("n"));
  EXPECT_EQ(nullptr, none.getCString("n"));
  EXPECT_EQ(nullptr, none.findValues("n"));
}

TEST(PrototxtValue, CopyMoveAndConversions) {
  PrototxtMap map;
  ASSERT_TRUE(parse("a { b: 1 c { d: \"e\" } }", map));
  PrototxtMap copy = map;  // deep
  // Clearing the source first shows that the copy shares no child maps with it.
  map.clear();
  EXPECT_EQ("{a:[{b:[1] c:[{d:[\"e\"]}]}]}", dump(copy));

  PrototxtValue v = PrototxtValue::fromString("17", false);
  // Copied before the move, so w must still hold "17" after v has been emptied.
  PrototxtValue w = v;
  PrototxtValue moved = std::move(v);
  EXPECT_EQ(PrototxtValue::EMPTY, v.kind());
  EXPECT_EQ(nullptr, v.text());
  int i = 0;
  EXPECT_FALSE(v.toInt(i));
  EXPECT_TRUE(moved.toInt(i));
  EXPECT_EQ(17, i);
  EXPECT_STREQ("17", w.text());
  // Assigning over a value that holds text changes its kind to a map.
  w = copy["a"][0];
  EXPECT_TRUE(w.isMap());
  w.reset();
  EXPECT_EQ(PrototxtValue::EMPTY, w.kind());

  appendPrototxtString(map, "k", "v", true);
  // The child is passed as a raw pointer and not deleted here, so the map has to own it. Appending
  // under an existing key extends its list, even with a different kind of value.
  appendPrototxtMap(map, "k", new PrototxtMap());
  EXPECT_EQ("{k:[\"v\",{}]}", dump(map));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc

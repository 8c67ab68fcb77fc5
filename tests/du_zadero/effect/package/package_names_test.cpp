/*
 * Checks three helpers on plain strings: one takes a package name out of a path, one orders the
 * numbered frames of a sequence, and one builds a full sequence from the names given.
 */
#include "effect/package/package_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dovoradad::ExpandSequenceNames;
using dovoradad::PackageNameFromPath;
using dovoradad::SortSequenceFiles;
using Strings = std::vector<std::string>;

// Both kinds of slash separate, and only a dot in the last component cuts: pack.old/cat gives cat,
// and a.b.c loses just .c. A trailing slash leaves an empty name.
TEST(PackageNames, NameFromPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/fx/cat_ears.zip", "cat_ears"}, {"/data/pack.old/cat", "cat"},
      {"C:\\fx\\dog.zip", "dog"},           {"plain", "plain"},
      {"/data/fx/", ""},                    {"a.b.c", "a.b"},
      {".zip", ""},                         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PackageNameFromPath(c.first), c.second) << c.first;
}

TEST(PackageNames, SortSequenceFiles) {
  const struct {
    Strings names;
    bool sorted;
    Strings out;
  } cases[] = {
      {{"p/seq_002.png", "p/seq_000.png", "p/seq_001.png"}, true,
       {"p/seq_000.png", "p/seq_001.png", "p/seq_002.png"}},
      // The first name fixes the field: frame_10 reads as 1 and repeats it.
      {{"p/frame_1.png", "p/frame_2.png", "p/frame_10.png"}, false, {}},
      // With the longest number first, shorter ones stop at the ".".
      {{"p/f_10.png", "p/f_9.png", "p/f_0.png"}, true, {"p/f_0.png", "p/f_9.png", "p/f_10.png"}},
      {{"p/only_1.png"}, false, {}},
      {{"p/a_1.png", "p/a_1.png"}, false, {}},
      {{"p/a_1.png", "p/a_-2.png"}, false, {}},
      {{"p/a_1.png", "p/a_x.png"}, false, {}},
      {{"p/a_1.png", "p"}, false, {}},
      {{"p/noscore.png", "p/x.png"}, false, {}},
      {{"p/a_1", "p/a_2"}, false, {}},
      // The last "." lies before the last "_": no number field.
      {{"p.v/a_1", "p.v/a_2"}, false, {}},
      {{"p/a_.png", "p/b_.png"}, false, {}},
  };
  for (const auto& c : cases) {
    // The entry already in the list must survive: a successful sort appends after it, and a
    // refused one adds nothing.
    Strings out = {"kept"};
    EXPECT_EQ(SortSequenceFiles(c.names, out), c.sorted) << c.names[0];
    Strings expected = {"kept"};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(out, expected) << c.names[0];
  }
}

TEST(PackageNames, ExpandSequenceNames) {
  Strings out;
  EXPECT_TRUE(ExpandSequenceNames({"a_000.png", "a_001.png"}, out));
  EXPECT_EQ(out, (Strings{"a_000.png", "a_001.png"}));

  Strings padded;
  // Four digits throughout, a_0000.png to a_0011.png, so the zero padding must hold when the index
  // grows from 9 to 10.
  for (int i = 0; i < 12; ++i) padded.push_back("a_" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ".png");
  out.clear();
  EXPECT_TRUE(ExpandSequenceNames(padded, out));
  EXPECT_EQ(out, padded);

  out.clear();
  // Position decides the number: s_7 does not fit place 0, while s_1 fits place 1 and lends its
  // stem to place 2.
  EXPECT_TRUE(ExpandSequenceNames({"s_7.png", "s_1.png", "zzz"}, out));
  EXPECT_EQ(out, (Strings{"0.png", "s_1.png", "s_2.png"}));  // no stem until a name matches

  // Refused in turn: a lone name, a first name without an underscore, a field that is no number,
  // and a negative number.
  for (const Strings& bad : {Strings{"a_1.png"}, Strings{"a1.png", "b"}, Strings{"a_x.png", "b"},
                             Strings{"a_-1.png", "b"}}) {
    out.clear();
    EXPECT_FALSE(ExpandSequenceNames(bad, out)) << bad[0];
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace

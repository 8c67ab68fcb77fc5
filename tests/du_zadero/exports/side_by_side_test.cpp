// Handles of one family held at once, as an application holds a preview and
// a recording path: each must show what it shows alone, and a handle made
// after another was destroyed must show what the first one did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

// Three whole-frame parts, red, green and blue; custom event 1 shows one of
// them picked at random, event 4 hides all three.
const std::string& RandomShowPackage() {
  static const std::string zip = [] {
    std::string parts, targets, hides;
    for (const char* name : {"r", "g", "b"}) {
      const std::string n = name;
      parts += std::string(parts.empty() ? "" : ",") + "\"" + n +
               R"(":{"positionType":65536,"width":8,"height":8,"frameCount":1,"targetFPS":30,)"
               R"("position":{"positionX":[{"x":0,"y":0,"index":106}]}})";
      targets += std::string(targets.empty() ? "" : ",") + R"({"targetPart":")" + n +
                 R"(","targetState":"playing","loop":0})";
      hides += std::string(hides.empty() ? "" : ",") + R"({"targetPart":")" + n +
               R"(","targetState":"invisible"})";
    }
    return dz_exports::StoredZip(
        {{"pick/pick.json", R"({"version":"3.0","parts":{)" + parts +
                                R"(},"transitions":{"show":{"triggers":"C.1","randomShow":true,)"
                                R"("targets":[)" + targets +
                                R"(]},"hide":{"triggers":"C.4","targets":[)" + hides + "]}}}"},
         {"pick/r/r_000.png", dz_exports::ColourPng(8, 255, 0, 0)},
         {"pick/g/g_000.png", dz_exports::ColourPng(8, 0, 255, 0)},
         {"pick/b/b_000.png", dz_exports::ColourPng(8, 0, 0, 255)}});
  }();
  return zip;
}

struct PickingFamily {
  const char* name;
  void* (*make)();  // a handle with RandomShowPackage loaded, or null
  int (*frame)(void* handle, int event, unsigned int in, unsigned int out);
  void (*destroy)(void* handle);
};

void* MakePickingSticker() { return dz_exports::StickerWithPackage(RandomShowPackage()); }
void* MakePickingEffect() { return dz_exports::EffectWithPackage(RandomShowPackage()); }

const PickingFamily kPickingFamilies[] = {
    {"sticker", &MakePickingSticker, &dz_exports::StickerFrame, &du_zadero_sticker_destroy},
    {"effect", &MakePickingEffect, &dz_exports::EffectFrame,
     [](void* h) { du_zadero_effect_destroy_handle(h); }},
};

// One user of a family: a handle and its own textures. pick() shows a part
// and names its colour ("R", "G", "B", "?"), then hides it again.
class PickingUser {
 public:
  explicit PickingUser(const PickingFamily& family) : family_(family), handle_(family.make()) {
    const std::vector<unsigned char> grey(16 * 16 * 4, 128);
    in_ = outside_texture(16, 16, grey.data());
    out_ = outside_texture(16, 16, nullptr);
  }
  ~PickingUser() {
    if (handle_ != nullptr) family_.destroy(handle_);
  }
  PickingUser(const PickingUser&) = delete;
  PickingUser& operator=(const PickingUser&) = delete;
  bool ok() const { return handle_ != nullptr && in_ != 0 && out_ != 0; }
  void* handle() const { return handle_; }

  std::string pick() {
    if (family_.frame(handle_, 1, in_, out_) != 0) return "!";
    std::vector<unsigned char> rgba(16 * 16 * 4);
    if (outside_read_texture(out_, 16, 16, rgba.data()) != 0) return "!";
    const unsigned char* p = &rgba[(8 * 16 + 8) * 4];
    const std::string colour = p[0] > 200 ? "R" : p[1] > 200 ? "G" : p[2] > 200 ? "B" : "?";
    return family_.frame(handle_, 4, in_, out_) == 0 ? colour : "!";
  }

 private:
  const PickingFamily& family_;
  void* handle_;
  unsigned int in_ = 0, out_ = 0;
};

constexpr int kRandomPicks = 16;

// The random-show picks of a handle are its own: a second handle, one made
// after the first was destroyed, and an application calling rand() between
// frames all leave a handle's picks as a lone first handle makes them.
TEST(SideBySideTest, RandomShowPicksAreEachHandlesOwn) {
  ASSERT_EQ(outside_make_context_current(), 0);
  for (const PickingFamily& family : kPickingFamilies) {
    SCOPED_TRACE(family.name);
    std::string lone;
    {
      PickingUser user(family);
      ASSERT_TRUE(user.ok());
      for (int i = 0; i < kRandomPicks; ++i) lone += user.pick();
    }
    // Random picks indeed: a fixed sequence would prove nothing below.
    ASSERT_NE(lone.find_first_not_of(lone[0]), std::string::npos) << lone;
    ASSERT_EQ(lone.find_first_of("!?"), std::string::npos) << lone;

    std::string again, first, second, withRand;
    {
      PickingUser user(family);
      for (int i = 0; i < kRandomPicks; ++i) again += user.pick();
    }
    {
      PickingUser a(family), b(family);
      for (int i = 0; i < kRandomPicks; ++i) {
        first += a.pick();
        second += b.pick();
      }
    }
    {
      PickingUser user(family);
      for (int i = 0; i < kRandomPicks; ++i) {
        static_cast<void>(std::rand());
        withRand += user.pick();
      }
    }
    EXPECT_EQ(again, lone) << "made after the first was destroyed";
    EXPECT_EQ(first, lone) << "first of two side by side";
    EXPECT_EQ(second, lone) << "second of two side by side";
    EXPECT_EQ(withRand, lone) << "the application calling rand()";
  }
  outside_clear_context();
}

// Each family's way to add the package (its id to *id), remove one package
// and clear them all; the call's code.
struct PackageCalls {
  int (*add)(void* handle, int* id);
  int (*remove)(void* handle, int id);
  int (*clear)(void* handle);
};

const PackageCalls kPackageCalls[] = {
    {[](void* h, int* id) {
       const std::string& zip = RandomShowPackage();
       return du_zadero_sticker_add_package_from_buffer(h, zip.data(), static_cast<int>(zip.size()),
                                                        id);
     },
     [](void* h, int id) { return du_zadero_sticker_remove_package(h, id); },
     [](void* h) {
       du_zadero_sticker_clear_packages(h);
       return 0;
     }},
    {[](void* h, int* id) {
       const std::string& zip = RandomShowPackage();
       const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
       return du_zadero_effect_add_package_from_buffer(h, &buffer, id);
     },
     [](void* h, int id) { return du_zadero_effect_remove_package(h, id); },
     [](void* h) { return du_zadero_effect_clear_packages(h); }},
};

// A handle whose packages were all cleared or removed is a fresh handle
// again: the package added next picks as on a handle just made, not where
// the earlier package's picks left off.
TEST(SideBySideTest, RandomShowPicksOfAPackageAddedAgainAreAFreshHandles) {
  ASSERT_EQ(outside_make_context_current(), 0);
  for (int f = 0; f < 2; ++f) {
    const PickingFamily& family = kPickingFamilies[f];
    const PackageCalls& calls = kPackageCalls[f];
    std::string lone;
    {
      PickingUser user(family);
      ASSERT_TRUE(user.ok());
      for (int i = 0; i < kRandomPicks; ++i) lone += user.pick();
    }
    for (const bool remove : {false, true}) {
      SCOPED_TRACE(std::string(family.name) + (remove ? ", removed" : ", cleared"));
      PickingUser user(family);
      ASSERT_TRUE(user.ok());
      // The handle's package is cleared and added anew, so that its id is
      // known for the removal.
      int id = 0;
      ASSERT_EQ(calls.clear(user.handle()), 0);
      ASSERT_EQ(calls.add(user.handle(), &id), 0);
      for (int i = 0; i < 5; ++i) user.pick();
      ASSERT_EQ(remove ? calls.remove(user.handle(), id) : calls.clear(user.handle()), 0);
      ASSERT_EQ(calls.add(user.handle(), &id), 0);
      std::string again;
      for (int i = 0; i < kRandomPicks; ++i) again += user.pick();
      EXPECT_EQ(again, lone);
    }
  }
  outside_clear_context();
}

}  // namespace

// Malformed parts of the four kinds: each is refused with -8 and its
// message, or read with the mended value, never a crash; render instances
// made without a renderer refuse to draw.
#include <gtest/gtest.h>

#include <string>

#include "face_effects/deformation_module.h"
#include "face_effects/face_exchange_module.h"
#include "face_effects/face_exchange_renderer.h"
#include "face_effects/face_matting_module.h"
#include "face_effects/face_matting_renderer.h"
#include "face_effects/face_stretch_module.h"
#include "face_effects/face_stretch_renderer.h"
#include "log_capture.h"

namespace {

using namespace dovoradad::ar::effect;

// Rows run from refusals to mended values. For type 4, version 3.0 needs a name that is a string,
// while the 2.0 rows without one get past that check. Face point indices run from 0 to 105, so
// both 106 and -1 are refused with -8. A result of 0 can still come with a message: a single
// index, 74, is read but logged as too few.
TEST(FaceEffectsParts, MalformedPartsTable) {
  struct Case {
    int type;
    const char* version;
    const char* part;
    int result;
    const char* message;  // empty: none expected
  } cases[] = {
      {4, "3.0", R"({"originRef":{"indices":[74,77]},"deformSize":[1,1]})", -8, "no name in package version: 3.0"},
      {4, "3.0", R"({"name":5,"originRef":{"indices":[74,77]},"deformSize":[1,1]})", -8, "no name in package version: 3.0"},
      {4, "2.0", R"({"deformSize":[1,1]})", -8, "parse deformation json [originRef/indices] error"},
      {4, "2.0", R"({"originRef":{"indices":[]},"deformSize":[1,1]})", -8, "parse deformation json [originRef/indices] error"},
      {4, "2.0", R"({"originRef":{"indices":[74,106]},"deformSize":[1,1]})", -8, "parse deformation json [originRef/indices] error"},
      {4, "2.0", R"({"originRef":{"indices":[-1,3]},"deformSize":[1,1]})", -8, "parse deformation json [originRef/indices] error"},
      {4, "2.0", R"({"originRef":{"indices":[74,"x"]},"deformSize":[1,1]})", -8, "parse deformation json [originRef/indices] error"},
      {4, "2.0", R"({"originRef":{"indices":[74,77]},"deformSize":[1]})", -8, "parse deformation json [deformSize] error"},
      {4, "2.0", R"({"originRef":{"indices":[74,77]},"deformSize":{"a":1}})", -8, "parse deformation json [deformSize] error"},
      {4, "2.0", R"({"originRef":{"indices":[74]},"deformSize":[1,1]})", 0, "too few origin reference index: 1"},
      {4, "2.0", R"({"originRef":{"indices":[74,77]},"deformSize":[-1,null],"radialTable":"x"})", 0, ""},
      {10, "3.0", R"({"maxFaceSupported":1})", -8, "faceExchange maxFaceSupported should max than 2, got: 1"},
      {10, "3.0", R"({"maxFaceSupported":-2147483648})", -8, "faceExchange maxFaceSupported should max than 2, got: -2147483648"},
      {10, "3.0", R"({"maxFaceSupported":"3"})", 0, ""},
      {14, "3.0", R"({"ctrlPointIndexTable":[1e30,-5,"x",null,117.9],"ctrlPointCoordTable":[1,"y"]})", 0, ""},
      {14, "3.0", R"({"ctrlPointIndexTable":{"a":1},"ctrlPointCoordTable":7})", 0, ""},
      {11, "3.0", R"({"windows":[[1,2,3],[null,1,2,3],5],"frameCount":-1,"targetFPS":1e40,"width":-5})", 0, "Window frame un match sticker frame."},
      {11, "2.0", R"({"windows":"x","fire_frame_events":[1,"a",2],"frameCount":"x"})", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // Built anew for each row, so nothing parsed from an earlier part can stand in for a value
    // this part lacks.
    std::unique_ptr<GXInsideBaseModule> module;
    switch (c.type) {
      case 4: module = std::make_unique<GXInsideDeformationModule>(nullptr, nullptr); break;
      case 10: module = std::make_unique<GXInsideFaceExchangeModule>(nullptr, nullptr); break;
      case 11: module = std::make_unique<GXFaceMattingModule>(nullptr, nullptr); break;
      // Takes the type 14 rows. A row of a new type needs its own case, or it gets a stretch
      // module and fails the moduleType check below.
      default: module = std::make_unique<GXInsideFaceStretchModule>(nullptr, nullptr); break;
    }
    // No row expects 1, so a result that was never assigned cannot pass for a match.
    int result = 1;
    const std::string log = dz_test::CapturedLog([&] {
      // With exceptions off, text that is not JSON yields a discarded value instead of throwing;
      // the last argument lets parts hold comments.
      result = module->parseJson(Json::parse(c.part, nullptr, false, true), c.version);
    });
    EXPECT_EQ(result, c.result);
    // The log is searched only when the row names a message, and a fragment of the logged text is
    // enough.
    if (*c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    // Holds after a refused part too: the type does not depend on the parse succeeding.
    EXPECT_EQ(module->moduleType(), c.type);
  }
  // Index conversions of the stretch tables: saturated, out of range or not
  // numbers become an index no face list has.
  GXInsideFaceStretchModule stretch(nullptr, nullptr);
  stretch.parseJson(Json::parse(R"({"ctrlPointIndexTable":[1e30,-5,"x",117.9,7]})"), "3.0");
  // A bad entry keeps its slot as 0xFFFF, so the ones after it stay in place; 117.9 loses its
  // fraction and is not rounded to 118.
  EXPECT_EQ(stretch.controlTable().indices, (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 117, 7}));
  stretch.setNewPoints({-3, 5}, {1, 2, 3, 4});
  // The new points replace the five parsed indices instead of adding to them, and -3 is converted
  // as in the parse.
  EXPECT_EQ(stretch.controlTable().indices, (std::vector<uint16_t>{0xFFFF, 5}));
}

// The modules are never parsed and the context is left at its defaults. Each module is a named
// local because the temporary instance is given its address and must not outlive it.
TEST(FaceEffectsParts, InstancesWithoutARendererRefuse) {
  GXRenderFrameContext context;
  GXInsideFaceExchangeModule exchange(nullptr, nullptr);
  EXPECT_EQ(GXFaceExchangeRenderInstance(&exchange, nullptr).render(context), -4);
  GXInsideFaceStretchModule stretch(nullptr, nullptr);
  EXPECT_EQ(GXFaceStretchRenderInstance(&stretch, nullptr).render(context), -4);
  GXFaceMattingModule matting(nullptr, nullptr);
  EXPECT_EQ(GXFaceMattingRenderInstance(&matting, nullptr).render(context), -4);
}

}  // namespace

// The pinch controller configuration, the base-resource list and the avatar
// description: readers that keep what a document leaves out.
#include <memory>

#include "avatar/avatar_json.h"
#include "avatar/global_config_parser.h"
#include "avatar/gx_utils.h"
#include "effect/package/package_json.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

// The presence test is what keeps the field: without it, an absent key would overwrite the earlier
// value or default.
void ReadAvatarText(const Json& object, const char* key, std::string& field) {
  if (JsonHas(object, key)) field = JsonString(JsonMember(object, key));
}

// A non-empty array replaces the list element by element; an absent or
// empty one leaves it.
void ReadAvatarTextList(const Json& array, std::vector<std::string>& list) {
  const Json& items = JsonArray(array);
  if (items.empty()) return;
  // The resize also shrinks, so five old entries followed by a document with two leave exactly
  // two.
  list.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) list[i] = JsonString(items[i]);
}

}  // namespace

// Picks the parser by document version, taking 1 when none is given. The comparison is exact, so
// 1.5 is refused, and a refused version returns before `out` is touched.
int GXUtils::parseGlobalConfig(const Json& document, GlobalConfig& out) {
  std::unique_ptr<GlobalConfigParserX_Y_Z> parser;
  const float version = JsonHas(document, "version") ? JsonFloat(JsonMember(document, "version")) : 1.f;
  if (version == 1.f) {
    parser = std::make_unique<GlobalConfigParser1_0>();
  } else if (version == 2.f) {
    parser = std::make_unique<GlobalConfigParser2_0>();
  } else {
    return kAvatarBadDocument;
  }
  return parser->parse(document, out);
}

// Text form of the overload below; `out` is reached only once the whole text has parsed.
int GXUtils::parseBaseResources(const char* text, size_t length, AvatarBaseResources& out) {
  Json document;
  std::string error;
  if (ParsePackageJson(text, length, &document, &error) != 0) {
    DZ_LOGE("parse json failed: %s", error.c_str());
    return kAvatarBadDocument;
  }
  return parseBaseResources(document, out);
}

// No key is mandatory: the result is kAvatarOk whatever was found, and fields the document lacks
// keep what the caller put in them.
int GXUtils::parseBaseResources(const Json& document, AvatarBaseResources& out) {
  ReadAvatarText(document, "binepose", out.bindPose);
  const Json& gender = JsonMember(document, "gender");
  const Json& male = JsonMember(gender, "male");
  ReadAvatarText(male, "avatar_base", out.maleAvatarBase);
  ReadAvatarText(male, "json_bin", out.maleJsonBin);
  ReadAvatarText(male, "template_tex", out.maleTemplateTexture);
  const Json& female = JsonMember(gender, "female");
  ReadAvatarText(female, "avatar_base", out.femaleAvatarBase);
  ReadAvatarText(female, "json_bin", out.femaleJsonBin);
  ReadAvatarText(female, "template_tex", out.femaleTemplateTexture);
  return kAvatarOk;
}

int GXUtils::parseAvatarDescription(const Json& document, AvatarDescription* out) {
  if (out == nullptr) return kAvatarNullArgument;
  // "base" wins when both keys are present; "baseAvatar" is read only in its absence.
  ReadAvatarText(document, JsonHas(document, "base") ? "base" : "baseAvatar", out->baseAvatar);
  ReadAvatarText(document, "pinch_config", out->pinchConfig);
  const Json& background = JsonMember(document, "background");
  ReadAvatarText(background, "sequence", out->backgroundSequence);

  // Unlike the other fields, the colour does not survive from an earlier read into the same
  // record: a negative red marks it as unset until four components are found.
  out->backgroundColor[0] = -1.f;
  if (JsonHas(background, "color")) {
    const Json& color = JsonArray(JsonMember(background, "color"));
    if (color.size() >= 4) {
      // Components are 0 to 255 integers, so 255, 128, 0, 255 becomes 1, 0.502, 0, 1. Values
      // outside that range are not clamped, and elements after the fourth are ignored.
      for (int c = 0; c < 4; ++c) out->backgroundColor[c] = static_cast<float>(JsonInt(color[c])) / 255.f;
    } else {
      // A short array is only logged: the colour stays unset and reading goes on with the
      // remaining keys.
      DZ_LOGE("json array size error, expect - 4, extrue - %zu", color.size());
    }
  }

  ReadAvatarTextList(JsonMember(background, "image"), out->backgroundImages);
  ReadAvatarTextList(JsonMember(document, "features"), out->features);
  ReadAvatarTextList(JsonMember(document, "makeups"), out->makeups);

  const Json& animations = JsonArray(JsonMember(document, "animations"));
  if (!animations.empty()) {
    // Records kept by the resize carry nothing over, since the loop assigns all three fields of
    // each one.
    out->animations.resize(animations.size());
    for (size_t i = 0; i < animations.size(); ++i) {
      AvatarAnimation& animation = out->animations[i];
      animation.file = JsonString(animations[i], "file");
      animation.loop = JsonInt(JsonMember(animations[i], "loop"));
      animation.smooth = JsonFloat(JsonMember(animations[i], "smooth"));
    }
  }
  return kAvatarOk;
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad

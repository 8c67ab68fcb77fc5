// Reading material documents (picojson objects) into a pass: typed value
// reads where another JSON type counts as absent, the texture loads with
// their messages, and the main-texture and colour operations the document
// materials share. Internal to the material sources.
#pragma once

#include <string>

#include <picojson.h>

#include "gxrender/base_material.h"

namespace gxrender {
namespace material_doc {

bool ReadString(const picojson::object& object, const char* key, std::string* out);
bool ReadNumber(const picojson::object& object, const char* key, double* out);
// Exactly four numbers.
bool ReadVec4(const picojson::object& object, const char* key, float out[4]);
// Numbers to int saturate (NaN gives 0).
int ToInt(double value);

// The document key's vec4, or `fallback` when it is not four numbers.
void SetVec4Or(BasePass& pass, const picojson::object& object, const char* key, const float fallback[4]);
void SetFloatIfNumber(BasePass& pass, const picojson::object& object, const char* key);
// "tilingoffset": scale u, scale v, offset u, offset v as a column-major
// mat3; ignored unless every element is a number and there are four.
void SetTilingMatrix(BasePass& pass, const picojson::object& object);
// "normalscale": the first two of an all-number array.
void SetNormalScale(BasePass& pass, const picojson::object& object);
// The scrolling-effect block, read when "_UseScrollingEffect" > 0.
void ReadScrollingEffect(BasePass& pass, CCacheResourceManager* resources, MetaScene* scene,
                         const std::string& baseDir, const picojson::object& object);

// The document key's texture stored with SetTexture under `key`. An empty
// name loads nothing silently; a failed load (or no cache) is reported.
void LoadTextureKey(BasePass& pass, CCacheResourceManager* resources, MetaScene* scene, const std::string& baseDir,
                    const picojson::object& object, const char* documentKey, const char* key);
void LoadCubeTextureKey(BasePass& pass, CCacheResourceManager* resources, const std::string& baseDir,
                        const picojson::object& object, const char* key);

// Appends `text` and a newline when `present`.
void AppendLine(std::string& out, bool present, const char* text);
// For each {property, define line} whose property the pass holds, the line.
void AppendPresentDefines(const BasePass& pass, std::string& out, const char* const (*table)[2], size_t count);
// "#define SHADER_NAME <id>", the gamma factor and the bone limit.
std::string VertexPrefixHead(const std::string& shaderId);
// Precision lines, "#define SHADER_NAME <id>" and "#define STANDARD".
std::string FragmentPrefixHead(const std::string& shaderId);

// Default stream formatting of a float, ".0" added when it printed as a
// bare integer.
std::string FormatDefineFloat(float value);

// The material's first pass, null when it has none.
BasePass* FirstPass(const BaseMaterial& material);
void GetMainTextures(const BaseMaterial& material, std::map<std::string, CTexture*>& out);
void SetMainTexture(BaseMaterial& material, const std::string& key, CTexture* texture);
void SetMainColor(BaseMaterial& material, float r, float g, float b, float a);

}  // namespace material_doc
}  // namespace gxrender

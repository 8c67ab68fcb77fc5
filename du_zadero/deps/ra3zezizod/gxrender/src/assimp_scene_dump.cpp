// Diagnostic print-out of an imported scene; no load path calls it.
#include <assimp/scene.h>

#include <cstdio>
#include <string>

#include "gxrender/assimp_mesh.h"

namespace gxrender {

namespace {

// Writes a scene to standard output as indented text: the node tree first, then the meshes with
// their bones, then the animation clips. DumpAssimpScene starts the three parts in that order, and
// each part hands a longer indent to what it nests. The scene is only read. Null arrays and null
// entries are skipped, so a partly filled scene can be printed too. PrintMatrix puts one matrix
// row on a line; Assimp keeps the translation in the fourth column, so it shows as the last number
// of the first three lines.
void PrintMatrix(const std::string& indent, const aiMatrix4x4& m) {
  for (unsigned r = 0; r < 4; ++r) std::printf("%s %f, %f, %f, %f\n", indent.c_str(), m[r][0], m[r][1], m[r][2], m[r][3]);
}

// Deeper levels than the engine accepts are not printed.
void PrintNode(const aiNode* node, const std::string& indent, int depth) {
  // The root comes in at depth 1, so exactly kMaxNodeDepth levels are printed: with a limit of 3,
  // a grandchild of the root still appears and its children do not. The test also bounds the
  // recursion.
  if (!node || depth > kMaxNodeDepth) return;
  const std::string deeper = indent + "  ";
  std::printf("%s name:%s\n", indent.c_str(), node->mName.C_Str());
  std::printf("%s transform:\n", indent.c_str());
  PrintMatrix(deeper, node->mTransformation);
  std::printf("%s mesh count:%i\n", indent.c_str(), static_cast<int>(node->mNumMeshes));
  std::printf("%s child count:%i\n", indent.c_str(), static_cast<int>(node->mNumChildren));
  for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i) PrintNode(node->mChildren[i], deeper, depth + 1);
}

void PrintMeshes(const aiScene* scene, const std::string& indent) {
  const std::string l1 = indent + "  ", l2 = l1 + "  ", l3 = l2 + "  ";
  std::printf("%s mesh count:%i\n", indent.c_str(), static_cast<int>(scene->mNumMeshes));
  // The count printed above includes null entries, which the loop passes over, so fewer blocks
  // than that number may follow.
  for (unsigned m = 0; scene->mMeshes && m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (!mesh) continue;
    std::printf("%s vertex count:%i\n", l1.c_str(), static_cast<int>(mesh->mNumVertices));
    // At most ten positions are listed: a mesh of 5000 vertices prints the count 5000 and then ten
    // lines.
    for (unsigned v = 0; mesh->mVertices && v < mesh->mNumVertices && v < 10; ++v) {
      const aiVector3D& p = mesh->mVertices[v];
      std::printf("%s %f, %f, %f\n", l2.c_str(), p.x, p.y, p.z);
    }
    std::printf("%s bone count:%i\n", l1.c_str(), static_cast<int>(mesh->mNumBones));
    for (unsigned b = 0; mesh->mBones && b < mesh->mNumBones; ++b) {
      const aiBone* bone = mesh->mBones[b];
      if (!bone) continue;
      std::printf("%s bone name:%s\n", l2.c_str(), bone->mName.C_Str());
      std::printf("%s vertex weight count:%i\n", l2.c_str(), static_cast<int>(bone->mNumWeights));
      std::printf("%s bone offset matrix:\n", l2.c_str());
      PrintMatrix(l3, bone->mOffsetMatrix);
    }
  }
}

// Serves the position and scale tracks, which share aiVectorKey. Each line starts with the key's
// time in ticks, followed by x, y and z.
void PrintKeys(const std::string& indent, const char* label, unsigned count, const aiVectorKey* keys) {
  std::printf("%s %s key count:%i\n", indent.c_str(), label, static_cast<int>(count));
  for (unsigned k = 0; keys && k < count; ++k) {
    std::printf("%s %f, %f, %f, %f\n", indent.c_str(), keys[k].mTime, keys[k].mValue.x, keys[k].mValue.y,
                keys[k].mValue.z);
  }
}

void PrintAnimations(const aiScene* scene, const std::string& indent) {
  const std::string l1 = indent + "  ", l2 = l1 + "  ";
  std::printf("%s animation clip count:%i\n", indent.c_str(), static_cast<int>(scene->mNumAnimations));
  for (unsigned a = 0; scene->mAnimations && a < scene->mNumAnimations; ++a) {
    const aiAnimation* animation = scene->mAnimations[a];
    if (!animation) continue;
    std::printf("%s name:%s\n", l1.c_str(), animation->mName.C_Str());
    std::printf("%s duration:%f\n", l1.c_str(), animation->mDuration);
    // Duration and key times are in ticks, so this rate is needed to read them: 50 ticks at 25 per
    // second last 2 seconds.
    std::printf("%s tick:%f\n", l1.c_str(), animation->mTicksPerSecond);
    std::printf("%s mesh animation count%i\n", l1.c_str(), static_cast<int>(animation->mNumMeshChannels));
    std::printf("%s node animation count%i\n", l1.c_str(), static_cast<int>(animation->mNumChannels));
    for (unsigned c = 0; animation->mChannels && c < animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = animation->mChannels[c];
      if (!channel) continue;
      std::printf("%s name:%s\n", l2.c_str(), channel->mNodeName.C_Str());
      PrintKeys(l2, "translate", channel->mNumPositionKeys, channel->mPositionKeys);
      std::printf("%s rotate key count:%i\n", l2.c_str(), static_cast<int>(channel->mNumRotationKeys));
      // Rotation keys are quaternions of another type, so PrintKeys cannot take them. w is printed
      // last, although aiQuaternion stores it first.
      for (unsigned k = 0; channel->mRotationKeys && k < channel->mNumRotationKeys; ++k) {
        const aiQuatKey& key = channel->mRotationKeys[k];
        std::printf("%s %f, %f, %f, %f, %f\n", l2.c_str(), key.mTime, key.mValue.x, key.mValue.y, key.mValue.z,
                    key.mValue.w);
      }
      PrintKeys(l2, "scale", channel->mNumScalingKeys, channel->mScalingKeys);
    }
  }
}

}  // namespace

void DumpAssimpScene(const aiScene* scene) {
  if (!scene) return;
  const std::string indent;
  PrintNode(scene->mRootNode, indent, 1);
  PrintMeshes(scene, indent);
  PrintAnimations(scene, indent);
}

}  // namespace gxrender

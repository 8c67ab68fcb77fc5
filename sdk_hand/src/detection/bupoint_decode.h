// Decoding of a bottom-up key-point network's maps: per key point the peaks
// of its heat map, grouped into people by the closeness of their tags
// (optimal assignment against the people found so far), refined, mapped
// back into frame pixels, thinned by key-point similarity and turned into
// one record per key-point pair (0-1 label 0, 2-3 label 1).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cv_detection_result.h"

namespace vizov {
namespace detection {

struct BUPointDecodeParams {
  float tag_threshold = 1.0f;
  float detection_threshold = 0.2f;
  int max_num_people = 30;  // K candidates per key point, >= 1
};

// Where the maps sit in the frame: a region of scale * 200 pixels around
// center.
struct BUPointGeometry {
  float scale_x = 1.f, scale_y = 1.f;
  float center_x = 0.f, center_y = 0.f;
};

// One candidate key point, in map pixels.
struct BUPointCandidate {
  float x = 0.f, y = 0.f, value = 0.f, tag = 0.f;
};

// The key points of one person: {x, y, score, tag} for points 0..3, then the
// mean score and the area.
using BUPointPerson = std::array<float, 18>;

// Peaks of heat map `heat` (mw x mh): the 5 x 5 suppression, the K largest
// values in ascending order with the tag read at their position from `tag`,
// then those at or above the threshold whose value and tag are finite.
std::vector<BUPointCandidate> FindBUPointCandidates(const float* heat, const float* tag, int mw,
                                                    int mh, const BUPointDecodeParams& params);

// The records of maps holding J heat maps then J tag maps (2J planes of
// mw x mh floats, J in 1..4).
std::vector<cv_detection_result_t> DecodeBUPoints(const float* maps, int joints, int mw, int mh,
                                                  const BUPointDecodeParams& params,
                                                  const BUPointGeometry& geometry);

// Key-point similarity of two people (their points and areas).
float BUPointSimilarity(const BUPointPerson& a, const BUPointPerson& b);

// The people kept by the similarity test: by mean score, descending (equal
// scores keep their order), each kept person dropping the later ones whose
// similarity to it exceeds 0.9.
std::vector<BUPointPerson> SuppressBUPointPeople(std::vector<BUPointPerson> people);

}  // namespace detection
}  // namespace vizov

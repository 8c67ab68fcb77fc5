/*
 * Turns one flat float array of model outputs into a value list per category, each extractor
 * working on its own index range. read_categories builds two lists from a JSON document,
 * extractors and categories, which belong together by index. load_remap_tables then fills the
 * tables the attractiveness extractor needs, and that extractor also looks up the ranges of its
 * "age" and "gender" neighbours. Extract does not check the array's length, so ExtractorsFit has
 * to accept the length first.
 */
#include "AttributeExtractor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "dz/saturate.h"
#include "utils/log.h"

namespace doveded {

namespace {

using nlohmann::json;

// Parsing runs with exceptions off, so bad text comes back as a discarded value, which is logged
// and reported as false.
bool ParseStream(std::istream& in, json* doc, const char* what) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *doc = json::parse(text, nullptr, false);
  if (doc->is_discarded()) {
    DZ_LOGE("%s: the document does not parse", what);
    return false;
  }
  return true;
}

// A JSON member as an int (saturated), 0 when missing or not a number.
int IntMember(const json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  return dz::saturate_f64_to_i32(it->get<double>());
}

std::string StringOf(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Sum in single precision from `start_value`.
float SumRange(const float* v, int start, int end_exclusive, float start_value) {
  float s = start_value;
  for (int i = start; i < end_exclusive; ++i) s += v[i];
  return s;
}

constexpr int kRemapKnots = 11;

}  // namespace

AttributeExtractorBase::~AttributeExtractorBase() = default;

bool AttributeExtractorBase::RangeValid() const {
  return feature_start >= 0 && static_cast<long long>(feature_end) >= feature_start - 1LL;
}

// Number of leading array values Extract needs: 10..12 needs 13, an empty range 0. The sum is
// 64-bit because feature_end may be the largest int.
long long AttributeExtractorBase::ReadEnd() const {
  return feature_end >= feature_start ? feature_end + 1LL : 0;
}

std::vector<float> AttributeExtractorBase::Extract(const float* values, const ExtractorList&,
                                                   const CategoryList&) {
  if (feature_end < feature_start) return {};
  return std::vector<float>(values + feature_start, values + feature_end + 1);
}

std::vector<float> AttributeExtractorAge::Extract(const float* values, const ExtractorList&,
                                                  const CategoryList&) {
  // The offset is the start value of the sum, so values adding up to 30 give 29.499 and an empty
  // range gives -0.501.
  return {SumRange(values, feature_start, feature_end + 1, -0.501f)};
}

std::vector<float> SoftmaxOf(const float* values, int start, int end) {
  std::vector<float> p;
  if (end < start) return p;
  p.reserve(static_cast<size_t>(end - start + 1));
  float sum = 0.f;
  for (int i = start; i <= end; ++i) {
    p.push_back(static_cast<float>(std::exp(static_cast<double>(values[i]))));
    sum += p.back();
  }
  for (float& x : p) x /= sum;
  return p;
}

std::vector<float> AttributeExtractorNormalize::Extract(const float* values, const ExtractorList&,
                                                        const CategoryList&) {
  return SoftmaxOf(values, feature_start, feature_end);
}

// Extract indexes class 4, so five values are the minimum: 3..7 passes, 3..6 is refused.
bool AttributeExtractorSmile::RangeValid() const {
  return AttributeExtractorBase::RangeValid() &&
         static_cast<long long>(feature_end) - feature_start + 1 >= 5;
}

std::vector<float> AttributeExtractorSmile::Extract(const float* values, const ExtractorList&,
                                                    const CategoryList&) {
  const std::vector<float> p = SoftmaxOf(values, feature_start, feature_end);
  if (p.size() < 5) return {};
  // The comparisons are in double, where 0.2f lies just above 0.2 and so goes on to the next test.
  if (static_cast<double>(p[4]) < 0.2) return {p[4]};
  // Class 4 counts only if no class besides 1 rivals it: with p[4] = 0.6, p[1] = 0.35 still
  // returns 0.6, but p[0] = 0.3 cuts the result to 0.1.
  for (size_t i = 0; i < p.size(); ++i)
    if (i != 1 && i != 4 && static_cast<double>(p[i]) > 0.1) return {0.1f};
  return {p[4]};
}

// Here feature_end is exclusive, unlike in the other extractors: 10..20 sums values 10 to 19, and
// equal ends make an empty range. ReadEnd and the sum in Extract depend on the same reading.
bool AttributeExtractorBeauty::RangeValid() const {
  return feature_start >= 0 && feature_end >= feature_start;
}

long long AttributeExtractorBeauty::ReadEnd() const { return feature_end; }

bool AttributeExtractorBeauty::TablesLoaded() const {
  return attractive_remap_male_.size() == kRemapKnots &&
         attractive_remap_female_.size() == kRemapKnots &&
         attractive_remap_child_.size() == kRemapKnots;
}

float AttributeExtractorBeauty::Remap(float raw, bool is_female, bool is_child) const {
  const std::vector<float>& t = is_child    ? attractive_remap_child_
                                : is_female ? attractive_remap_female_
                                            : attractive_remap_male_;
  if (t.size() != kRemapKnots) return -1.f;
  // This has to come before the lookup: it keeps f at 9 or less, so t[f + 1] stays inside the 11
  // knots.
  if (raw >= 10.f) return 100.f;
  if (!(raw >= 0.f)) return t[0];  // below 0 or NaN
  const int f = static_cast<int>(std::floor(raw));
  return t[f] + (raw - static_cast<float>(f)) * (t[f + 1] - t[f]);
}

std::vector<float> AttributeExtractorBeauty::Extract(const float* values,
                                                     const ExtractorList& extractors,
                                                     const CategoryList& categories) {
  const float raw = SumRange(values, feature_start, feature_end, 0.f);
  const AttributeExtractorBase* age = nullptr;
  const AttributeExtractorBase* gender = nullptr;
  // The first category of each name wins; the index is bounded by both lists since it is used on
  // both.
  for (size_t i = 0; i < categories.size() && i < extractors.size(); ++i) {
    if (age == nullptr && categories[i].first == "age") age = extractors[i].get();
    if (gender == nullptr && categories[i].first == "gender") gender = extractors[i].get();
    if (age != nullptr && gender != nullptr) break;
  }
  if (age == nullptr || gender == nullptr || !TablesLoaded()) return {-1.0f};
  // An empty age range leaves this true, so the child table is used when there is no age output.
  bool is_child = true;
  if (age->feature_end != age->feature_start - 1) {
    // Same offset as the age extractor, so both work from the same age: a sum of 8 gives 7.499, a
    // child, and 30 gives 29.499, an adult.
    const float a = SumRange(values, age->feature_start, age->feature_end + 1, -0.501f);
    is_child = dz::saturate_f32_to_i32(a) < 11;
  }
  // Compares the first and last gender values; a tie or a one-value range selects the male table.
  const bool is_female = values[gender->feature_start] < values[gender->feature_end];
  return {static_cast<float>(static_cast<double>(Remap(raw, is_female, is_child)) + 0.499)};
}

bool ExtractorsFit(const ExtractorList& extractors, const CategoryList& categories, size_t n) {
  const long long size = static_cast<long long>(n);
  bool has_beauty = false;
  for (const auto& e : extractors) {
    // ReadEnd is virtual, so each extractor's own meaning of feature_end is applied.
    if (e->ReadEnd() > size) return false;
    has_beauty = has_beauty || dynamic_cast<const AttributeExtractorBeauty*>(e.get()) != nullptr;
  }
  if (!has_beauty) return true;
  // The attractiveness extractor also reads both ends of the first "gender"
  // range, even an empty one.
  for (size_t i = 0; i < categories.size() && i < extractors.size(); ++i) {
    if (categories[i].first != "gender") continue;
    const AttributeExtractorBase& g = *extractors[i];
    return g.feature_start >= 0 && g.feature_end >= 0 && g.feature_start < size &&
           g.feature_end < size;
  }
  // Without a "gender" category the attractiveness extractor returns -1 before reading any gender
  // value, so nothing more needs checking.
  return true;
}

// Everything is gathered in locals and stored in config at the end, so a false return leaves its
// lists and span as they were.
bool read_categories(CategoryConfig* config, std::istream& in) {
  json doc;
  if (!ParseStream(in, &doc, "attribute_param")) return false;
  ExtractorList extractors;
  CategoryList categories;
  int min_start = 100;
  int max_end = -1;
  const json* names = nullptr;
  if (doc.is_object() && doc.contains("category") && doc["category"].is_array())
    names = &doc["category"];
  // A missing "category" array is an error only for a network model; otherwise the lists end up
  // empty and the call succeeds.
  if (names == nullptr && config->network_model) {
    DZ_LOGE("attribute_param: \"category\" is not an array");
    return false;
  }
  if (names != nullptr) {
    for (const json& item : *names) {
      const std::string name = StringOf(item);
      const json empty;
      // The contains test keeps operator[] from adding a member to doc. A category without an
      // entry gets the null value, hence the range 0..0, which reads value 0.
      const json& obj = doc.is_object() && doc.contains(name) ? doc[name] : empty;
      const std::string calculator =
          obj.is_object() && obj.contains("calculator") ? StringOf(obj["calculator"]) : "";
      std::unique_ptr<AttributeExtractorBase> e;
      if (calculator == "age") {
        e = std::make_unique<AttributeExtractorAge>();
      } else if (config->network_model) {
        // A network model ignores every calculator name except "age" and hands out the raw values.
        e = std::make_unique<AttributeExtractorBase>();
      } else if (calculator == "attractive") {
        e = std::make_unique<AttributeExtractorBeauty>();
      } else if (calculator == "smile") {
        e = std::make_unique<AttributeExtractorSmile>();
      } else if (calculator == "normalize") {
        e = std::make_unique<AttributeExtractorNormalize>();
      } else {
        e = std::make_unique<AttributeExtractorBase>();
      }
      e->feature_start = IntMember(obj, "feature_start");
      e->feature_end = IntMember(obj, "feature_end");
      // Has to follow the choice of type and both assignments, since the accepted ranges differ by
      // calculator. One bad range rejects the whole document.
      if (!e->RangeValid()) {
        DZ_LOGE("attribute_param: category \"%s\" has the range %d..%d, which its calculator "
                "\"%s\" cannot use",
                name.c_str(), e->feature_start, e->feature_end, calculator.c_str());
        return false;
      }
      // A label that is not a string becomes an empty one, so later labels keep their index.
      std::vector<std::string> labels;
      if (obj.is_object() && obj.contains("labels") && obj["labels"].is_array())
        for (const json& l : obj["labels"]) labels.push_back(StringOf(l));
      max_end = std::max(max_end, e->feature_end);
      min_start = std::min(min_start, e->feature_start);
      extractors.push_back(std::move(e));
      categories.emplace_back(name, std::move(labels));
    }
  }
  *config->extractors = std::move(extractors);
  *config->categories = std::move(categories);
  *config->feature_span = static_cast<int>(
      std::max<long long>(std::min<long long>(max_end + 1LL - min_start, 0x7fffffff), -0x7fffffffLL));
  return true;
}

// The tables are replaced only after all three have passed, so a failed load keeps the previous
// set.
bool load_remap_tables(AttributeExtractorBeauty* extractor, std::istream& in) {
  json doc;
  if (!ParseStream(in, &doc, "attribute_remap_param")) return false;
  // Both arrays must keep the same order, as index t pairs a key with its table.
  std::vector<float>* tables[3] = {&extractor->attractive_remap_male_,
                                   &extractor->attractive_remap_female_,
                                   &extractor->attractive_remap_child_};
  const char* keys[3] = {"male", "female", "child"};
  std::vector<float> read[3];
  for (int t = 0; t < 3; ++t) {
    if (!doc.is_object() || !doc.contains(keys[t]) || !doc[keys[t]].is_array()) {
      DZ_LOGE("attribute_remap_param: \"%s\" is not an array", keys[t]);
      return false;
    }
    for (const json& v : doc[keys[t]])
      read[t].push_back(v.is_number() ? static_cast<float>(v.get<double>()) : 0.f);
    if (read[t].size() != kRemapKnots) {
      DZ_LOGE("attribute_remap_param: \"%s\" holds %zu values, not 11", keys[t], read[t].size());
      return false;
    }
  }
  for (int t = 0; t < 3; ++t) *tables[t] = std::move(read[t]);
  return true;
}

}  // namespace doveded

// Attribute extractors: each attribute category (age, gender, smile, ...) is
// computed from a contiguous range of a model's value vector by one extractor
// chosen by the category's calculator name; and the readers of the
// "attribute_param" and "attribute_remap_param" documents.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace doveded {

class AttributeExtractorBase;
using ExtractorList = std::vector<std::unique_ptr<AttributeExtractorBase>>;
// (category name, its labels in value order)
using CategoryList = std::vector<std::pair<std::string, std::vector<std::string>>>;

class AttributeExtractorBase {
 public:
  // values[feature_start] .. values[feature_end] copied in order.
  virtual std::vector<float> Extract(const float* values, const ExtractorList& extractors,
                                     const CategoryList& categories);
  virtual ~AttributeExtractorBase();

  // True when the range runs the right way for this extractor.
  virtual bool RangeValid() const;
  // One past the largest value index Extract reads (0 when it reads none);
  // callers check it against the vector before extracting.
  virtual long long ReadEnd() const;

  int feature_start = 0;
  int feature_end = 0;
};

class AttributeExtractorAge : public AttributeExtractorBase {
 public:
  // {-0.501 + sum of the range} (float sum starting from -0.501).
  std::vector<float> Extract(const float* values, const ExtractorList& extractors,
                             const CategoryList& categories) override;
};

class AttributeExtractorBeauty : public AttributeExtractorBase {
 public:
  // {Remap(sum of [start, end), female, child) + 0.499}; {-1} when the
  // categories lack "age" or "gender" or the chosen table is not loaded.
  std::vector<float> Extract(const float* values, const ExtractorList& extractors,
                             const CategoryList& categories) override;
  bool RangeValid() const override;
  long long ReadEnd() const override;
  // Linear between the knots at 0, 1, ..., 10 of the table chosen by
  // child, then gender; raw >= 10 gives 100, below 0 or NaN the first knot.
  // The tables must hold 11 values.
  float Remap(float raw, bool is_female, bool is_child) const;
  bool TablesLoaded() const;

  std::vector<float> attractive_remap_male_;
  std::vector<float> attractive_remap_female_;
  std::vector<float> attractive_remap_child_;
};

class AttributeExtractorSmile : public AttributeExtractorBase {
 public:
  std::vector<float> Extract(const float* values, const ExtractorList& extractors,
                             const CategoryList& categories) override;
  bool RangeValid() const override;  // at least five values
};

class AttributeExtractorNormalize : public AttributeExtractorBase {
 public:
  // Softmax: exps in double stored as float, summed as floats, no maximum
  // subtracted.
  std::vector<float> Extract(const float* values, const ExtractorList& extractors,
                             const CategoryList& categories) override;
};

// Softmax of values[start .. end] as the normalize extractor computes it.
std::vector<float> SoftmaxOf(const float* values, int start, int end);

// What the attribute models fill from "attribute_param".
struct CategoryConfig {
  ExtractorList* extractors;
  CategoryList* categories;
  int* feature_span;
  // The network attribute model: "category" must be an array and only "age"
  // has its own extractor.
  bool network_model;
};

// Reads "attribute_param" into the config; false for a document that does
// not parse, a range that runs backwards, a negative start or a smile range
// under five values (the lists are then empty and the span -100).
bool read_categories(CategoryConfig* config, std::istream& in);
// Reads "attribute_remap_param" into the extractor; false for a document
// that does not parse or a table that does not hold 11 numbers.
bool load_remap_tables(AttributeExtractorBeauty* extractor, std::istream& in);

// The extractors' reads all fall inside a vector of n values.
bool ExtractorsFit(const ExtractorList& extractors, const CategoryList& categories, size_t n);

}  // namespace doveded

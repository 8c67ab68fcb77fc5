/*
 * Compares read_svm_model with libsvm's own loader and checks which model texts it accepts or
 * refuses. Models trained here are saved by libsvm, read back by both loaders and compared by
 * exact predictions; short handwritten texts then cover row endings, inconsistent counts and
 * extreme numbers. Two tests go through a package instead, where a ModelPackage hands out SVMModel
 * objects that take dense input arrays. Models from either loader are released through libsvm, so
 * the reader has to lay out its memory as libsvm expects.
 */
#include <gtest/gtest.h>
#include <libsvm/svm.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "model_package.h"
#include "package_writer.h"
#include "svm_reader.h"

namespace {

// Frees models from both loaders. libsvm wants the address of the pointer and nulls it, which here
// touches only the parameter m.
struct SvmFree {
  void operator()(svm_model* m) const { svm_free_and_destroy_model(&m); }
};
using SvmPtr = std::unique_ptr<svm_model, SvmFree>;

void Quiet(const char*) {}

// A trained model written by libsvm's own writer; returns its text.
std::string TrainedModelText(int svm_type, int kernel, int classes) {
  // This setting is global in libsvm, so training output stays silent for the rest of the process.
  svm_set_print_string_function(Quiet);
  // The fixed seed makes every call start from the same noise sequence.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.6);
  const int n = 60, dims = 4;
  std::vector<double> y(n);
  // The rows own the nodes and x only points at them. A model fresh from svm_train still refers to
  // these nodes, so rows must live until the model has been saved and destroyed.
  std::vector<std::vector<svm_node>> rows(n);
  std::vector<svm_node*> x(n);
  for (int i = 0; i < n; ++i) {
    const int c = i % classes;
    // Regression gets noisy targets around 0.5 * c. Classes get the labels c * 3 - 1, that is -1,
    // 2 and 5, so a label cannot be mistaken for its class index.
    y[i] = svm_type >= EPSILON_SVR ? 0.5 * c + noise(rng) * 0.1 : c * 3 - 1;
    for (int d = 0; d < dims; ++d) rows[i].push_back({d + 1, c + noise(rng)});
    // Index -1 ends a libsvm row. The row's address is taken only after this last push_back, since
    // growing the vector may move its nodes.
    rows[i].push_back({-1, 0});
    x[i] = rows[i].data();
  }
  svm_problem prob{n, y.data(), x.data()};
  svm_parameter param{};
  param.svm_type = svm_type;
  param.kernel_type = kernel;
  param.degree = 3;
  param.gamma = 0.25;
  param.coef0 = 0.5;
  param.cache_size = 10;
  param.eps = 1e-3;
  param.C = 1;
  param.nu = 0.5;
  param.p = 0.1;
  param.shrinking = 1;
  param.probability = svm_type == ONE_CLASS ? 0 : 1;
  svm_model* model = svm_train(&prob, &param);
  // Created empty for its path; svm_save_model then writes the text there.
  dz_test::TempFile file("", ".svm");
  svm_save_model(file.path().c_str(), model);
  svm_free_and_destroy_model(&model);
  std::ifstream in(file.path());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SvmReaderTest, AgreesWithLibsvmsLoader) {
  struct Case {
    int svm_type, kernel, classes;
  } cases[] = {{C_SVC, RBF, 3}, {C_SVC, LINEAR, 2}, {NU_SVC, POLY, 3},
               {EPSILON_SVR, SIGMOID, 2}, {NU_SVR, RBF, 2}, {ONE_CLASS, RBF, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.svm_type << "/" << c.kernel);
    const std::string text = TrainedModelText(c.svm_type, c.kernel, c.classes);
    dz_test::TempFile file(text, ".svm");
    SvmPtr theirs(svm_load_model(file.path().c_str()));
    SvmPtr ours(read_svm_model(file.path().c_str()));
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->l, theirs->l);
    EXPECT_EQ(ours->nr_class, theirs->nr_class);
    // libsvm's loader leaves sv_indices null too. free_sv set to 1 makes libsvm release the
    // support vector nodes with the model, which SvmFree relies on.
    EXPECT_EQ(ours->sv_indices, nullptr);
    EXPECT_EQ(ours->free_sv, 1);
    const bool probability = svm_check_probability_model(theirs.get()) != 0;
    // Regression models return a prediction without filling these arrays, so for them both stay
    // zero and compare equal.
    std::vector<double> p1(theirs->nr_class), p2(theirs->nr_class);
    for (int t = 0; t < 20; ++t) {
      std::vector<svm_node> x;
      // t % 7 yields seven distinct points, whose first feature runs from -0.5 to 1.9, across the
      // class centres 0, 1 and 2.
      for (int d = 0; d < 4; ++d) x.push_back({d + 1, (t % 7) * 0.4 - 0.5 + d * 0.1});
      x.push_back({-1, 0});
      // Exact equality, not nearness: both loaders must arrive at the same doubles from the text.
      EXPECT_EQ(svm_predict(ours.get(), x.data()), svm_predict(theirs.get(), x.data()));
      if (probability) {
        EXPECT_EQ(svm_predict_probability(ours.get(), x.data(), p1.data()),
                  svm_predict_probability(theirs.get(), x.data(), p2.data()));
        EXPECT_EQ(p1, p2);
      }
    }
  }
}

// A model file's numbers use '.', whatever locale the application and its
// streams run in: under a German one "gamma 0.25" read as 0 and a support
// vector coefficient lost its fraction.
TEST(SvmReaderTest, NumbersIgnoreTheApplicationLocale) {
  // The text and the reference model are made before the locale changes, so the comparison does
  // not depend on it.
  const std::string text = TrainedModelText(C_SVC, RBF, 3);
  dz_test::TempFile file(text, ".svm");
  SvmPtr theirs(svm_load_model(file.path().c_str()));
  ASSERT_NE(theirs, nullptr);
  // Declared outside the block so that the models outlive the comma locale and are compared after
  // it.
  SvmPtr fromPath, fromStream;
  {
    dz_test::CommaNumbers comma(true);
    if (!comma.active()) GTEST_SKIP() << "no comma locale (localedef missing)";
    fromPath.reset(read_svm_model(file.path().c_str()));
    std::istringstream in(text);  // takes the global locale, as a package entry's stream does
    fromStream.reset(read_svm_model(in));
  }
  for (const SvmPtr* ours : {&fromPath, &fromStream}) {
    ASSERT_NE(*ours, nullptr);
    const svm_model& m = **ours;
    EXPECT_EQ(m.param.gamma, theirs->param.gamma);
    ASSERT_EQ(m.l, theirs->l);
    ASSERT_EQ(m.nr_class, theirs->nr_class);
    // Three classes have 3 * 2 / 2 = 3 pairs, and one rho for each.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.rho[k], theirs->rho[k]) << k;
    for (int i = 0; i < m.l; ++i) {
      EXPECT_EQ(m.sv_coef[0][i], theirs->sv_coef[0][i]) << i;
      EXPECT_EQ(m.SV[i][0].value, theirs->SV[i][0].value) << i;
    }
  }
}

TEST(SvmReaderTest, ThroughAPackageEntry) {
  const std::string text = TrainedModelText(C_SVC, RBF, 3);
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("m", {dz_test::MakeEntry("svm", gx_model::SVM, {"svm.txt"}),
                              dz_test::MakeEntry("bad", gx_model::SVM, {"bad.txt"})}),
      {{"svm.txt", text}, {"bad.txt", "svm_type c_svc\nnot a model\n"}});
  // One entry holds a complete model, the other a text that breaks off at an unknown keyword;
  // loading the package succeeds with both, and the bad one fails only when it is asked for.
  ModelPackage p;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(p.LoadFromMemory(b, b + bytes.size()), 0);
  std::unique_ptr<protector::Model> m(p.GetModel("svm"));
  // A borrowed view of the model that m owns; the cast gives null if the entry produced another
  // model type.
  auto* svm = dynamic_cast<protector::SVMModel*>(m.get());
  ASSERT_NE(svm, nullptr);
  std::istringstream in(text);
  SvmPtr direct(read_svm_model(in));
  const double x[4] = {1, 1.2, 0.9, 1.1};
  // The same input as x in libsvm's sparse form, where feature indices start at 1: x[0] becomes
  // {1, 1}.
  std::vector<svm_node> nodes = {{1, 1}, {2, 1.2}, {3, 0.9}, {4, 1.1}, {-1, 0}};
  EXPECT_EQ(svm->Predict(x, 4), svm_predict(direct.get(), nodes.data()));
  double probs[3];
  // Voting and probability estimates can pick different classes near a boundary. This input lies
  // close to the second class's centre (1, 1, 1, 1), where they agree.
  EXPECT_EQ(svm->PredictProbability(x, 4, probs, 3), svm->Predict(x, 4));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The array size must equal the class count, so 2 for three classes ends the process.
  EXPECT_DEATH(svm->PredictProbability(x, 4, probs, 2),
               "Assert failed: class_size == static_cast<unsigned>\\(p_svm_model_->nr_class\\)");
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.GetModel("bad"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown text in model file: [not]"),
            std::string::npos);
}

// A consistent header for two classes: one rho, two labels, and nr_sv 2 + 1 matching total_sv 3.
// It stops before the SV line so that tests can add keywords or rows.
const char kHeader[] =
    "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 3\nrho 0.5\nlabel 1 -1\nnr_sv 2 1\n";

TEST(SvmReaderTest, EdgeCasesThatRead) {
  // Covers text after SV on its own line, a row with a coefficient but no pairs, and a Windows
  // line ending.
  std::istringstream in(std::string(kHeader) + "SV trailing text\n0.5 1:1 2:2\n-0.5\n1 3:0.25\r\n");
  SvmPtr m(read_svm_model(in));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->probA, nullptr);
  EXPECT_EQ(m->probB, nullptr);
  EXPECT_EQ(m->sv_coef[0][1], -0.5);
  EXPECT_EQ(m->SV[0][2].index, -1);
  EXPECT_EQ(m->SV[1][0].index, -1);  // a line without pairs
  EXPECT_EQ(m->SV[2][0].value, 0.25);
  // The first row takes two pairs and a terminator, so the second starts three nodes later. libsvm
  // frees only SV[0], which is enough just because all rows share that block.
  EXPECT_EQ(m->SV[1], m->SV[0] + 3);  // one block
}

// The rows are taken as total_sv says: none at all is a model of its bias
// alone, a token without ':' ends its row, and lines past the last row are
// not the model's.
TEST(SvmReaderTest, RowsAreTakenAsTotalSvSays) {
  // Without support vectors the decision value is 0 - rho = 0.5, which is positive and selects the
  // first label, 1.
  std::istringstream none(
      "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 0\nrho -0.5\nlabel 1 -1\nnr_sv 0 0\nSV\n");
  SvmPtr bias(read_svm_model(none));
  ASSERT_NE(bias, nullptr);
  const svm_node x[] = {{1, 3}, {-1, 0}};
  EXPECT_EQ(svm_predict(bias.get(), x), 1);

  std::istringstream in(std::string(kHeader) + "SV\n0.5 1:1 2:2 7\n-0.5\n1 3:0.25\n1 4:4\n");
  SvmPtr m(read_svm_model(in));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->l, 3);
  EXPECT_EQ(m->SV[0][2].index, -1);
  EXPECT_EQ(m->SV[2][1].index, -1);
}

TEST(SvmReaderTest, RefusesMalformedModels) {
  const std::string sv = "SV\n0.5 1:1\n-0.5 1:2\n1 1:3\n";
  // An empty message means that only the null result is checked. Several texts keep all but one
  // rule: nr_sv 4 -1 still sums to total_sv 3, and 1999999999 + 1 matches the huge total_sv, so
  // only the sign and the lacking rows give them away.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"unknown type", "svm_type nope\n", "unknown svm type.\n"},
      {"unknown kernel", "kernel_type nope\n", "unknown kernel function.\n"},
      {"no SV line", std::string(kHeader), "unknown text in model file: []\n"},
      {"unreadable number", "nr_class x\n", "unknown text in model file: []\n"},
      {"nr_class 0", "svm_type c_svc\nnr_class 0\ntotal_sv 0\nrho\nlabel\nnr_sv\n" + sv, ""},
      {"negative total_sv",
       "svm_type c_svc\nnr_class 2\ntotal_sv -1\nrho 0\nlabel 1 2\nnr_sv 0 -1\nSV\n", ""},
      {"counts unlike final nr_class", std::string(kHeader) + "nr_class 3\n" + sv, ""},
      {"nr_sv sum differs",
       "svm_type c_svc\nnr_class 2\ntotal_sv 3\nrho 0\nlabel 1 2\nnr_sv 1 1\n" + sv, ""},
      {"negative nr_sv in a sum that matches",
       "svm_type c_svc\nnr_class 2\ntotal_sv 3\nrho 0\nlabel 1 2\nnr_sv 4 -1\n" + sv, ""},
      {"classification without label",
       "svm_type c_svc\nnr_class 2\ntotal_sv 3\nrho 0\nnr_sv 2 1\n" + sv, ""},
      {"no rho", "svm_type c_svc\nnr_class 2\ntotal_sv 3\nlabel 1 2\nnr_sv 2 1\n" + sv, ""},
      {"missing SV lines", std::string(kHeader) + "SV\n0.5 1:1\n", ""},
      {"short SV line",
       "svm_type c_svc\nnr_class 3\ntotal_sv 1\nrho 0 0 0\nlabel 1 2 3\nnr_sv 1 0 0\nSV\n0.5\n",
       ""},
      {"huge total_sv, few lines",
       "svm_type c_svc\nnr_class 2\ntotal_sv 2000000000\nrho 0\nlabel 1 2\nnr_sv 1999999999 1\n" + sv,
       ""},
      {"regression with one class", "svm_type epsilon_svr\nnr_class 1\ntotal_sv 0\nrho\nSV\n", ""},
      {"repeated keyword, short second", std::string(kHeader) + "probA 1\nprobB 1\nprobA\n" + sv, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.text);
    testing::internal::CaptureStderr();
    SvmPtr m(read_svm_model(in));
    // Ends the capture before the next round; GoogleTest allows one stderr capture at a time.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m, nullptr);
    if (*c.message != '\0') {
      EXPECT_EQ(err, std::string(c.message) + "ERROR: fscanf failed to read model\n");
    }
  }
  EXPECT_EQ(read_svm_model("/nonexistent/model.svm"), nullptr);

  // Each array must hold as many values as the final nr_class asks, even
  // when only that array was read under an earlier nr_class.
  const std::string rows = "SV\n0.5 0.5 1:1\n-0.5 0.5 1:2\n1 -1 1:3\n";
  const std::pair<const char*, const char*> arrays[] = {
      {"rho", "rho 0 0 0\n"}, {"label", "label 1 2 3\n"}, {"nr_sv", "nr_sv 1 1 1\n"}, {"probA", ""}, {"probB", ""}};
  // Builds a three-class text that leaves out the named array; an empty name leaves out none.
  // probA and probB add nothing here because they are optional.
  const auto three = [&](const char* without) {
    std::string text = "svm_type c_svc\nkernel_type linear\nnr_class 3\ntotal_sv 3\n";
    for (const auto& a : arrays)
      if (std::strcmp(a.first, without) != 0) text += a.second;
    return text;
  };
  // The complete text must read first, so that the refusals below can be blamed on the array moved
  // to the front.
  std::istringstream whole(three("") + rows);
  SvmPtr read(read_svm_model(whole));
  ASSERT_NE(read, nullptr);
  const std::pair<const char*, const char*> earlier[] = {
      {"rho", "rho 0\n"}, {"label", "label 1 2\n"}, {"nr_sv", "nr_sv 2 1\n"}, {"probA", "probA 0\n"},
      {"probB", "probB 0\n"}};
  for (const auto& [key, values] : earlier) {
    SCOPED_TRACE(key);
    // For rho this gives one value under nr_class 2, then nr_class 3 without another rho line: one
    // value is held where three are needed.
    std::istringstream in(std::string("nr_class 2\n") + values + three(key) + rows);
    SvmPtr m(read_svm_model(in));
    EXPECT_EQ(m, nullptr);
  }
}

// Feature indices and header counts at 0, -1, the int32 limits and one past
// them: an index is checked before it is narrowed, a count against what the
// file holds.
TEST(SvmReaderTest, ExtremeIndicesAndCounts) {
  // 4294967297 and -4294967295 both become 1 when cut to 32 bits, so a check made after narrowing
  // would accept them.
  const std::pair<const char*, bool> indices[] = {
      {"0", true},           {"1", true},           {"2147483647", true},
      {"-1", false},         {"-2147483648", false}, {"2147483648", false},
      {"4294967297", false}, {"-4294967295", false},
  };
  for (const auto& [index, reads] : indices) {
    SCOPED_TRACE(index);
    // With 2147483647 as the tested index, the row holds that index twice and still reads, so
    // indices need not increase.
    std::istringstream in(std::string(kHeader) + "SV\n0.5 " + index + ":1 2147483647:2\n-0.5\n1 3:0.25\n");
    testing::internal::CaptureStderr();
    SvmPtr m(read_svm_model(in));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(m != nullptr, reads);
    if (m) {
      EXPECT_EQ(m->SV[0][0].index, std::stoll(index));
    }
  }
  const std::string sv = "SV\n0.5 1:1\n-0.5 1:2\n1 1:3\n";
  // Each count replaces one right value in turn: nr_class 2, total_sv 3 or the last nr_sv 1. Even
  // the harmless-looking 4 contradicts the rest, for example nr_sv 2 + 4 against total_sv 3, while
  // 2 + 2147483647 would overflow an int sum.
  for (const char* count : {"0", "-1", "-2147483648", "2147483647", "2147483648", "4"}) {
    SCOPED_TRACE(count);
    const std::string texts[] = {
        std::string("svm_type c_svc\nnr_class ") + count + "\ntotal_sv 3\nrho 0\nlabel 1 2\nnr_sv 2 1\n" + sv,
        std::string("svm_type c_svc\nnr_class 2\ntotal_sv ") + count + "\nrho 0\nlabel 1 2\nnr_sv 2 1\n" + sv,
        std::string("svm_type c_svc\nnr_class 2\ntotal_sv 3\nrho 0\nlabel 1 2\nnr_sv 2 ") + count + "\n" + sv,
    };
    for (const std::string& text : texts) {
      std::istringstream in(text);
      testing::internal::CaptureStderr();
      SvmPtr m(read_svm_model(in));
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(m, nullptr) << text;
    }
  }
}

TEST(SvmReaderTest, RepeatedKeywordReplacesItsArray) {
  // The header already gave rho 0.5; the later line wins, being complete for two classes.
  std::istringstream in(std::string(kHeader) + "rho 0.25\nSV\n0.5 1:1\n-0.5 1:2\n1 1:3\n");
  SvmPtr m(read_svm_model(in));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rho[0], 0.25);
}

TEST(SvmModelTest, PrecomputedSerialsOutsideTheInputAreRefused) {
  // For a precomputed kernel the value at index 0 is a serial, which libsvm uses as a position in
  // the input's node array. Here the serials are 1 and 9.
  const std::string text =
      "svm_type c_svc\nkernel_type precomputed\nnr_class 2\ntotal_sv 2\nrho 0\nlabel 1 2\n"
      "nr_sv 1 1\nSV\n1 0:1\n-1 0:9\n";
  const std::string negative =
      "svm_type c_svc\nkernel_type precomputed\nnr_class 2\ntotal_sv 2\nrho 0\nlabel 1 2\n"
      "nr_sv 1 1\nSV\n1 0:-1\n-1 0:1\n";
  // A linear model has no serials, so it shows that the length check applies by itself.
  const std::string linear =
      "svm_type c_svc\nkernel_type linear\nnr_class 2\ntotal_sv 2\nrho 0\nlabel 1 2\n"
      "nr_sv 1 1\nSV\n1 1:1\n-1 1:-1\n";
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("m", {dz_test::MakeEntry("svm", gx_model::SVM, {"s"}),
                              dz_test::MakeEntry("negative", gx_model::SVM, {"n"}),
                              dz_test::MakeEntry("linear", gx_model::SVM, {"l"})}),
      {{"s", text}, {"n", negative}, {"l", linear}});
  ModelPackage p;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(p.LoadFromMemory(b, b + bytes.size()), 0);
  // These own the models; svm holds the same objects as borrowed SVMModel pointers.
  std::unique_ptr<protector::Model> models[3];
  protector::SVMModel* svm[3] = {};
  const char* names[] = {"svm", "negative", "linear"};
  for (int i = 0; i < 3; ++i) {
    models[i].reset(p.GetModel(names[i]));
    svm[i] = dynamic_cast<protector::SVMModel*>(models[i].get());
    ASSERT_NE(svm[i], nullptr) << names[i];
  }
  const double x[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  double probabilities[2] = {};
  // An input of n values becomes n + 1 nodes with the terminator, at positions 0 to n. Serial 9
  // therefore needs n of at least 9, which is also the length of x.
  const struct {
    int model, n;
    bool refused;
  } cases[] = {
      {0, 3, true},   // serial 9 beyond 3 + 1 nodes
      {0, 8, true},   // serial 9 is one past 8 + 1 nodes
      {0, 9, false},
      {1, 9, true},   // serial -1
      {2, -1, true},  // a negative input length, whatever the kernel
      {2, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << names[c.model] << " n " << c.n);
    // A refusal is reported as NaN, which never equals itself, hence isnan. Comparing it with the
    // flag also fails the test when a valid input is refused.
    EXPECT_EQ(std::isnan(svm[c.model]->Predict(x, c.n)), c.refused);
    // Size 2 matches the class count of all three models, so the size assertion does not
    // interfere.
    EXPECT_EQ(std::isnan(svm[c.model]->PredictProbability(x, c.n, probabilities, 2)), c.refused);
  }
}

}  // namespace

/*
 * Times opening a 64 MiB model package as tar and as zip, reading a text SVM model and projecting
 * a vector by PCA, with a plain library or file read as the peer in each pair. Inputs come from
 * fixed seeds and are built in function-local statics, which a benchmark touches before its timed
 * loop, so construction is not measured. Both sides of a pair work on the same data. The zip peer
 * differs in that it reads the archive from memory, while the package is opened from a file.
 */
#include <cblas.h>
#include <libsvm/svm.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "model_package.h"
#include "package_writer.h"
#include "svm_reader.h"

namespace {

// 67,108,864 bytes. It must stay a multiple of 4, as Payload writes four bytes at a time up to the
// end.
constexpr size_t kPackageBytes = size_t{64} << 20;

std::string Payload() {
  std::string bytes(kPackageBytes, '\0');
  std::mt19937 rng(11);
  // Weights-like content: compressible only in part.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // The mask clears the top two bits of each byte, leaving values 0 to 63. Six random bits in
    // eight mean that compression can save about a quarter at best.
    const uint32_t v = rng() & 0x3f3f3f3f;
    std::memcpy(&bytes[i], &v, 4);
  }
  return bytes;
}

// Keeps the bytes as well as the files: the peers need the tar's size and the zip's content. The
// temporary files live as long as this object, so their paths stay usable through the timed loops.
struct Packages {
  std::string tar;
  std::string zip;
  std::unique_ptr<dz_test::TempFile> tar_file;
  std::unique_ptr<dz_test::TempFile> zip_file;
  Packages() {
    tar = dz_test::WritePackage(
        dz_test::MakeMeta("bench", {dz_test::MakeEntry("blob", gx_model::Custom, {"blob"})}),
        {{"blob", Payload()}});
    // The whole tar becomes the archive's single member. OpenZipPeer relies on this when it opens
    // index 0 and expects tar.size() bytes back.
    zip = dz_test::WriteZip({{"package.tar", tar}});
    tar_file.reset(new dz_test::TempFile(tar, ".model"));
    zip_file.reset(new dz_test::TempFile(zip, ".zip"));
  }
};

const Packages& ThePackages() {
  static const Packages packages;
  return packages;
}

void OpenTarOurs(benchmark::State& state) {
  const Packages& p = ThePackages();
  for (auto _ : state) {
    // Constructed inside the loop, so each pass starts from an empty package and its teardown is
    // timed as well.
    ModelPackage package;
    if (package.LoadFromFile(p.tar_file->path().c_str()) != 0) state.SkipWithError("load");
    benchmark::DoNotOptimize(package.GetMeta());
  }
}

void OpenTarPeer(benchmark::State& state) {
  const Packages& p = ThePackages();
  for (auto _ : state) {
    std::FILE* f = std::fopen(p.tar_file->path().c_str(), "rb");
    // Allocated per pass and left uninitialised by new[], so the peer pays for a fresh buffer but
    // not for clearing it.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[p.tar.size()]);
    const size_t got = std::fread(buffer.get(), 1, p.tar.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(buffer.get());
  }
}

void OpenZipOurs(benchmark::State& state) {
  const Packages& p = ThePackages();
  for (auto _ : state) {
    ModelPackage package;
    if (package.LoadFromFile(p.zip_file->path().c_str()) != 0) state.SkipWithError("load");
    benchmark::DoNotOptimize(package.GetMeta());
  }
}

// The member's inflation alone, from bytes already in memory.
void OpenZipPeer(benchmark::State& state) {
  const Packages& p = ThePackages();
  for (auto _ : state) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which still belongs to the shared Packages
    // object.
    zip_source_t* source = zip_source_buffer_create(p.zip.data(), p.zip.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_file_t* member = zip_fopen_index(archive, 0, 0);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[p.tar.size()]);
    zip_int64_t got = zip_fread(member, buffer.get(), p.tar.size());
    zip_fclose(member);
    // Closes the archive without writing anything, and frees the source that the archive took over
    // when it was opened.
    zip_discard(archive);
    zip_error_fini(&error);
    benchmark::DoNotOptimize(got);
  }
}

std::string SvmText() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  std::ostringstream out;
  // 17 significant digits carry a double through text unchanged, and give the parsers long numbers
  // to read.
  out.precision(17);
  out << "svm_type c_svc\nkernel_type rbf\ngamma 0.0078125\nnr_class 2\ntotal_sv 10000\n"
         "rho 0.25\nlabel 1 -1\nnr_sv 5000 5000\nSV\n";
  // The count must agree with total_sv and with the sum of nr_sv (5000 + 5000) in the header. Each
  // line is one coefficient, enough for two classes, followed by 128 index:value pairs counted
  // from 1.
  for (int i = 0; i < 10000; ++i) {
    out << u(rng);
    for (int d = 1; d <= 128; ++d) out << ' ' << d << ':' << u(rng);
    out << '\n';
  }
  return out.str();
}

const dz_test::TempFile& SvmFile() {
  static const dz_test::TempFile file(SvmText(), ".svm");
  return file;
}

void SvmLoadOurs(benchmark::State& state) {
  const std::string& path = SvmFile().path();  // written outside the timed loop
  for (auto _ : state) {
    svm_model* m = read_svm_model(path.c_str());
    if (m == nullptr) state.SkipWithError("read");
    // Freeing is timed on both sides. A failed read leaves m null, which libsvm's function
    // accepts.
    svm_free_and_destroy_model(&m);
  }
}

void SvmLoadPeer(benchmark::State& state) {
  const std::string& path = SvmFile().path();
  for (auto _ : state) {
    svm_model* m = svm_load_model(path.c_str());
    svm_free_and_destroy_model(&m);
  }
}

constexpr int kIn = 512, kOut = 128;

// Holds the raw arrays for the peer and a model loaded from the same numbers, so both sides
// compute the same projection. w is row-major with 512 rows and 128 columns: the weight from input
// i to output o is w[i * 128 + o].
struct Pca {
  std::vector<float> mean, w, x;
  std::unique_ptr<protector::PCAModel> model;
  Pca() : mean(kIn), w(kIn * kOut), x(kIn) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1, 1);
    for (float& v : mean) v = u(rng);
    for (float& v : w) v = u(rng);
    for (float& v : x) v = u(rng);
    gx_model::PCAParam param;
    param.mutable_mean()->add_dim(1);
    param.mutable_mean()->add_dim(kIn);
    for (float v : mean) param.mutable_mean()->add_data(v);
    param.mutable_projection()->add_dim(kIn);
    param.mutable_projection()->add_dim(kOut);
    for (float v : w) param.mutable_projection()->add_data(v);
    const std::string bytes = dz_test::WritePackage(
        dz_test::MakeMeta("pca", {dz_test::MakeEntry("pca", gx_model::PCA, {"pca.bin"})}),
        {{"pca.bin", param.SerializeAsString()}});
    ModelPackage package;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    package.LoadFromMemory(b, b + bytes.size());
    // The unique_ptr takes ownership of the returned model, which is used long after the local
    // package and its bytes are gone. A model of another type would give null here.
    model.reset(dynamic_cast<protector::PCAModel*>(package.GetModel("pca")));
  }
};

const Pca& ThePca() {
  static const Pca pca;
  return pca;
}

void PcaOurs(benchmark::State& state) {
  const Pca& p = ThePca();
  for (auto _ : state) benchmark::DoNotOptimize(p.model->Project(p.x));
}

void PcaPeer(benchmark::State& state) {
  const Pca& p = ThePca();
  // Keeps the peer on one thread, so the comparison does not depend on the number of cores.
  openblas_set_num_threads(1);
  for (auto _ : state) {
    std::vector<float> d(kIn), out(kOut);
    for (int i = 0; i < kIn; ++i) d[i] = p.x[i] - p.mean[i];
    // The transpose turns the 512 x 128 matrix into a map from 512 inputs to 128 outputs: out[o]
    // is the sum over i of w[i * 128 + o] * d[i]. With beta 0 the old content of out is ignored.
    cblas_sgemv(CblasRowMajor, CblasTrans, kIn, kOut, 1.0f, p.w.data(), kOut, d.data(), 1, 0.0f,
                out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

DZ_BENCH_PAIR("open_64MiB_tar", OpenTarOurs, OpenTarPeer);
DZ_BENCH_PAIR("open_64MiB_zip", OpenZipOurs, OpenZipPeer);
DZ_BENCH_PAIR("svm_load_10000x128", SvmLoadOurs, SvmLoadPeer);
DZ_BENCH_PAIR("pca_512_to_128", PcaOurs, PcaPeer);

// Test kit: writes model packages in memory (ustar archives, zip archives
// through libzip, meta messages) so that tests build every package they open.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "caffe/proto/caffe.pb.h"
// By its path: fuzz programs build this kit without the tests' common folder.
#include "../../common/temp_file.h"
#include "model/gx_model.pb.h"

namespace dz_test {

struct TarMember {
  std::string name;
  std::string bytes;
  char type = '0';
};

// A ustar archive of the members, ended by two zero blocks.
std::string WriteTar(const std::vector<TarMember>& members);

// A zip archive of (name, bytes) members in this order; stored uncompressed
// when `store` is true, deflated otherwise.
std::string WriteZip(const std::vector<std::pair<std::string, std::string>>& members,
                     bool store = false);

gx_model::ModelFile MakeEntry(const std::string& name, gx_model::ModelType type,
                              const std::vector<std::string>& files = {});

gx_model::ModelMeta MakeMeta(const std::string& name,
                             const std::vector<gx_model::ModelFile>& entries = {});

// A tar package: the meta member first, then the other members.
std::string WritePackage(const gx_model::ModelMeta& meta,
                         const std::vector<TarMember>& members = {});

// A package "M_Test" with one network entry `entry` whose members are
// "nets/<entry>/rel.prototxt.bin" and "nets/<entry>/model.bin", and whose
// output blobs are `outputs`.
std::string WriteNetworkPackage(const std::string& entry, const caffe::NetParameter& structure,
                                const caffe::NetParameter& weights, const std::vector<std::string>& outputs);

}  // namespace dz_test

#include "caffe_model_mvr.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "ImageAPI/ImageAPI.h"
#include "caffe/proto/caffe.pb.h"
#include "caffe_model_registry.h"
#include "dz/assert.h"
#include "imgproc/cv_common_exception.h"
#include "model/gx_model.pb.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "parse_member.h"
#include "weight_formats.h"

namespace protector {

using hpc::mvrwrapper::NamedTensor;
using hpc::mvrwrapper::Net;
using hpc::mvrwrapper::NetModel;
using hpc::mvrwrapper::NetModelOptions;

NetBinding::NetBinding() = default;
NetBinding::~NetBinding() { delete net; }

sdk_cv::ElementType PrimitiveTypeToIMatType(int engine_type) {
  switch (engine_type) {
    case 4: return sdk_cv::ELEM_S64;
    case 8: return sdk_cv::ELEM_U64;
    case 11: return sdk_cv::ELEM_S8;
    case 21: return sdk_cv::ELEM_S16;
    case 31: return sdk_cv::ELEM_S32;
    case 51: return sdk_cv::ELEM_U8;
    case 61: return sdk_cv::ELEM_U16;
    case 71: return sdk_cv::ELEM_U32;
    case 91: return sdk_cv::ELEM_F16;
    case 101: return sdk_cv::ELEM_F32;
    case 111: return sdk_cv::ELEM_F64;
    default: throw CV_Common_Exception("PrimitiveTypeToIMatType unsupported type", -4);
  }
}

namespace {

std::array<int, 4> ShapeOf(const hpc::mvrwrapper::Tensor& t) {
  return {static_cast<int>(t.dim(3)), static_cast<int>(t.dim(2)), static_cast<int>(t.dim(1)),
          static_cast<int>(t.dim(0))};
}

uint64_t BlobElements(const ShadowBlob& blob) {
  uint64_t n = 1;
  for (int d : blob.shape_) n *= d < 0 ? 0 : static_cast<uint64_t>(d);
  return n;
}

sdk_cv::IMat BlobToIMat(const ShadowBlob& blob) {
  const std::array<int, 4>& s = blob.shape_;
  sdk_cv::IMatDims dims;
  if (blob.layout_ == sdk_cv::LAYOUT_NCHW) {
    for (int d : {s[0], s[1], s[2], s[3]}) dims.push_back(d);
  } else {
    for (int d : {s[0], s[2], s[3], s[1]}) dims.push_back(d);
  }
  return sdk_cv::IMat(blob.device_, dims, blob.elem_type_, blob.data());
}

// The first output of a layer, or null.
NamedTensor* FirstTop(hpc::mvrwrapper::Layer* layer) {
  if (layer == nullptr || layer->tops.empty()) return nullptr;
  return dynamic_cast<NamedTensor*>(layer->tops[0]);
}

[[noreturn]] void AssertFailed(const char* text) { dz::assert_abort(__FILE__, __LINE__, text); }

}  // namespace

CaffeModelMVR::CaffeModelMVR() = default;

CaffeModelMVR::~CaffeModelMVR() {
  copy_blob_names_.clear();
  held_.clear();
  delete binding_;
}

void CaffeModelMVR::MakeEngineOptions(NetModelOptions& options, const EngineConfig* config) {
  options.dataType = hpc::mvrwrapper::FLOAT32;
  options.device = hpc::mvrwrapper::X86_ARM;
  options.threadCount = 1;
  if (config == nullptr) return;
  if (config->data_type == 1) options.dataType = hpc::mvrwrapper::FLOAT16;
  else if (config->data_type == 2) options.dataType = hpc::mvrwrapper::UINT8;
  options.threadCount = config->thread_count > 1 ? config->thread_count : 1;
}

bool CaffeModelMVR::Init(const EntryList& entries, const std::string& entry_name, int64_t,
                         EngineConfig* config) {
  const gx_model::ModelFile empty_file;
  const gx_model::ModelFile& file = file_ != nullptr ? *file_ : empty_file;
  const gx_model::CaffeParam& param = file.caffe_param();
  if (output_names_.empty())
    output_names_.assign(param.output_blob().begin(), param.output_blob().end());
  if (file.file_size() == 0) return false;
  if (param.has_model_format() && param.model_format() != 1) return false;

  const EntryPtr structure_member = find_entry(entries, file.file(0) + "/rel.prototxt.bin");
  caffe::NetParameter structure;
  if (structure_member == nullptr || structure_member->ErrorCode() != 0 ||
      !ParseMessage(*structure_member, &structure))
    return false;

  NetModelOptions options;
  options.dataOrder = hpc::mvrwrapper::ORDER_PLANAR;
  MakeEngineOptions(options, config);

  held_.clear();
  delete binding_;
  binding_ = new NetBinding();
  binding_->net_model = std::make_shared<NetModel>(options);
  NetModel& model = *binding_->net_model;
  model.setAlgorithmMode(config != nullptr ? config->algorithm_mode : 2);
  if (config != nullptr && config->algorithm_provider != nullptr) {
    int32_t length = 0;
    const unsigned char* text = config->algorithm_provider(&length, config->user_data);
    if (text != nullptr && length > 0)
      model.setAlgorithmString(std::string(reinterpret_cast<const char*>(text),
                                           static_cast<size_t>(length)));
  }

  caffe::NetParameter weights;
  const EntryPtr weights_member = find_entry(entries, file.file(0) + "/model.bin");
  if (weights_member != nullptr && weights_member->ErrorCode() == 0) {
    const uint64_t size = weights_member->Size();
    const unsigned char* bytes = weights_member->Data();
    if (size > 0 && bytes == nullptr) return false;
    if (size >= 6 && std::memcmp(bytes, "GXMF", 4) == 0) {
      if ((bytes[5] & 2) == 0) return false;
      // Byte 4 sets the payload's end; it never reaches past the member.
      const uint64_t n = bytes[4];
      if (n > size - 5) return false;
      const uint64_t payload = n == 0 ? size - 6 : size - 5 - n;
      if (!DecodeCompactWeights(structure, bytes + 6, payload)) return false;
      weights.CopyFrom(structure);
    } else {
      if (!ParseMessagePartial(*weights_member, &weights)) return false;
      ExpandCompressedBlobs(weights);
    }
  }

  structure.set_name(name_ + "_" + entry_name + "_" + GetVersionText());
  if (!model.loadFromProtobuf(structure, weights)) return false;
  if (config == nullptr || config->prepare_net_at_run == 0) {
    if (!PrepareNet()) return false;
  }
  if (config != nullptr) {
    if (config->prepare_net_at_run != 0 && config->algorithm_fetcher != nullptr)
      AssertFailed("!(engine_config && engine_config->prepare_net_at_run && "
                   "engine_config->algorithm_fetcher)");
    if (config->algorithm_fetcher != nullptr) {
      const std::string chosen = model.getAlgorithmString();
      config->algorithm_fetcher(reinterpret_cast<const unsigned char*>(chosen.data()),
                                static_cast<int32_t>(chosen.size()), config->user_data);
    }
  }
  return true;
}

bool CaffeModelMVR::PrepareNet() {
  if (binding_ == nullptr || binding_->net_model == nullptr) return false;
  if (binding_->net != nullptr) return true;
  std::unique_ptr<Net> net(new Net());
  const gx_model::CaffeParam& param =
      file_ != nullptr ? file_->caffe_param() : gx_model::CaffeParam::default_instance();
  if (param.optimize_memory()) {
    for (const std::string& name : param.keep_blob()) net->protectTensor(name);
  } else {
    net->setMemoryReuse(false);
  }
  try {
    if (!net->init(*binding_->net_model) || !net->prepare()) return false;
  } catch (const std::exception&) {
    return false;  // the engine has logged its reason
  }
  held_.clear();
  binding_->net = net.release();
  return true;
}

Net* CaffeModelMVR::RunnableNet() { return PrepareNet() ? binding_->net : nullptr; }

void CaffeModelMVR::Release() {
  if (binding_ == nullptr) return;
  held_.clear();
  delete binding_->net;
  binding_->net = nullptr;
}

void CaffeModelMVR::RunOnly(const std::vector<ShadowBlob>& inputs, const char* start,
                            const char* end) {
  if (!PrepareNet()) throw CV_Common_DEV_Exception("init new error", -1);
  if (!SetInput(inputs)) throw CV_Common_DEV_Exception("set input fails", -1);
  if (start == nullptr && end == nullptr)
    binding_->net->forward();
  else
    binding_->net->forwardRange(start != nullptr ? start : "", end != nullptr ? end : "");
}

void CaffeModelMVR::SplitWork(int64_t units, int64_t work_per_unit,
                              const std::function<void(int64_t, int64_t)>& body) {
  if (binding_ == nullptr || binding_->net_model == nullptr ||
      binding_->net_model->impl() == nullptr) {
    CaffeModel::SplitWork(units, work_per_unit, body);
    return;
  }
  binding_->net_model->impl()->splitWork(units, work_per_unit, body);
}

std::vector<ShadowBlob> CaffeModelMVR::Run(const std::vector<ShadowBlob>& inputs, const char* start,
                                           const char* end, bool share) {
  RunOnly(inputs, start, end);
  return GetOutput(share);
}

void CaffeModelMVR::RunOnly(const std::vector<ShadowBlob>& inputs,
                            const std::vector<std::string>& starts,
                            const std::vector<std::string>& ends) {
  if (starts.empty() || ends.empty()) return;
  RunOnly(inputs, starts[0].c_str(), ends[0].c_str());
}

std::vector<ShadowBlob> CaffeModelMVR::Run(const std::vector<ShadowBlob>& inputs,
                                           const std::vector<std::string>& starts,
                                           const std::vector<std::string>& ends, bool share) {
  RunOnly(inputs, starts, ends);
  return GetOutput(share);
}

bool CaffeModelMVR::SetInput(const std::vector<ShadowBlob>& inputs) {
  return ReshapeInputs(inputs) && CopyInputs(inputs);
}

bool CaffeModelMVR::ReshapeInputs(const std::vector<ShadowBlob>& inputs) {
  Net* net = RunnableNet();
  if (net == nullptr) return false;
  const std::vector<NamedTensor*>& tensors = net->getInputTensors();
  bool changed = false;
  for (size_t i = 0; i < inputs.size() && i < tensors.size(); ++i) {
    NamedTensor* tensor = tensors[i];
    // (n, c, h, w) in every layout: the blob record keeps that order.
    const std::array<int, 4>& dst_shape = inputs[i].shape_;
    if (std::any_of(dst_shape.begin(), dst_shape.end(), [](int d) { return d < 0; })) return false;
    const std::array<int, 4> now = ShapeOf(*tensor);
    const int mode = inputs[i].reshape_mode_;
    if (mode == ShadowBlob::RESHAPE_BATCH_ONLY) {
      if (!(static_cast<unsigned>(dst_shape[1]) == tensor->desc.dims[2]))
        AssertFailed("static_cast<unsigned>(dst_shape[1]) == tensor->desc()->dims[2]");
      if (!(static_cast<unsigned>(dst_shape[2]) == tensor->desc.dims[1]))
        AssertFailed("static_cast<unsigned>(dst_shape[2]) == tensor->desc()->dims[1]");
      if (!(static_cast<unsigned>(dst_shape[3]) == tensor->desc.dims[0]))
        AssertFailed("static_cast<unsigned>(dst_shape[3]) == tensor->desc()->dims[0]");
    } else if (mode != ShadowBlob::RESHAPE_ANY) {
      continue;
    }
    if (dst_shape == now) continue;
    try {
      tensor->reshape(static_cast<size_t>(dst_shape[3]), static_cast<size_t>(dst_shape[2]),
                      static_cast<size_t>(dst_shape[1]), static_cast<size_t>(dst_shape[0]));
    } catch (const std::exception&) {
      return false;
    }
    changed = true;
  }
  return changed ? net->prepare() : true;
}

CaffeModelMVR::Bind CaffeModelMVR::BindBlob(NamedTensor* tensor, const ShadowBlob& blob,
                                            bool may_bind) {
  // Fewer elements than the tensor would be read past their end.
  if (BlobElements(blob) < tensor->elementCount() || blob.data() == nullptr) return Bind::kRefused;
  const sdk_cv::ElementType type = PrimitiveTypeToIMatType(tensor->dataType());
  const bool model_layout = blob.layout_ == GetDataLayout();
  const bool on_cpu = blob.device_ == sdk_cv::DEV_CPU;
  if (may_bind && blob.device_ == GetDevice() && blob.elem_type_ == type && model_layout) {
    tensor->setRawPtr(blob.data());
    held_.erase(tensor);
    return Bind::kBound;
  }
  const bool as_floats = on_cpu && model_layout && blob.elem_type_ == sdk_cv::ELEM_F32;
  if (as_floats || (on_cpu && model_layout && blob.elem_type_ == type)) {
    // A tensor bound to outside memory takes no copy: the copy goes to
    // memory of our own, which the tensor is then bound to.
    NamedTensor* target = tensor;
    std::shared_ptr<NamedTensor> staged;
    if (tensor->isRawPtr()) {
      staged = StagedCopyOf(*tensor, false);
      target = staged.get();
    }
    if (as_floats)
      target->setFloatMemoryData(static_cast<const float*>(blob.data()));
    else
      target->setMemoryData(blob.data());
    if (staged != nullptr) {
      tensor->setRawPtr(staged->getDataPtr());
      held_[tensor] = staged;
    }
    return Bind::kCopied;
  }
  if (!may_bind) return Bind::kRefused;
  std::shared_ptr<sdk_cv::IMat> converted;
  try {
    converted = std::make_shared<sdk_cv::IMat>(sdk_cv::convertTo(
        BlobToIMat(blob), blob.layout_, GetDataLayout(), type, GetDevice(), sdk_cv::DEV_DEFAULT,
        nullptr));
  } catch (const std::exception&) {
    return Bind::kRefused;  // the image core has printed its reason
  }
  if (converted->TotalBytes() < tensor->byteSize()) return Bind::kRefused;
  tensor->setRawPtr(converted->Data());
  held_[tensor] = converted;
  return Bind::kBound;
}

std::shared_ptr<NamedTensor> CaffeModelMVR::StagedCopyOf(const NamedTensor& tensor,
                                                         bool with_data) {
  auto staged = std::make_shared<NamedTensor>(tensor, tensor.name);
  staged->setMemory(binding_->net_model->impl()->createMemory(0), hpc::mvrwrapper::MT_OwnsMemory);
  staged->allocMemory();
  if (with_data && tensor.getDataPtr() != nullptr)
    staged->getMemory()->copyIn(tensor.getDataPtr(), tensor.byteSize());
  return staged;
}

bool CaffeModelMVR::CopyInputs(const std::vector<ShadowBlob>& inputs) {
  Net* net = RunnableNet();
  if (net == nullptr) return false;
  const std::vector<NamedTensor*>& tensors = net->getInputTensors();
  for (size_t i = 0; i < inputs.size() && i < tensors.size(); ++i)
    if (BindBlob(tensors[i], inputs[i], true) == Bind::kRefused) return false;
  return true;
}

ShadowBlob CaffeModelMVR::MakeBlob(NamedTensor* tensor, bool share) {
  const std::array<int, 4> shape = ShapeOf(*tensor);
  // A layer may record a count in a dimension after the run (DetectionOutput
  // writes its row count into d2), so the shape can promise more elements
  // than the tensor holds. Such a tensor is copied, never viewed: a view
  // would let the caller read past the tensor's memory.
  uint64_t promised = 1;
  for (int d : shape) promised *= static_cast<uint64_t>(d);
  const bool fits = promised <= tensor->elementCount();
  if (share && fits)
    return ShadowBlob(tensor->getDataPtr(), shape, PrimitiveTypeToIMatType(tensor->dataType()),
                      ShadowBlob::RESHAPE_BATCH_ONLY, GetDevice(), sdk_cv::LAYOUT_NCHW);
  ShadowBlob blob(shape, sdk_cv::ELEM_F32, ShadowBlob::RESHAPE_BATCH_ONLY, sdk_cv::LAYOUT_NCHW);
  float* out = static_cast<float*>(blob.data());
  if (!fits) std::fill(out, out + promised, 0.0f);
  if (tensor->isRawPtr())
    StagedCopyOf(*tensor, true)->getFloatMemoryData(out);  // the engine reads no outside memory
  else
    tensor->getFloatMemoryData(out);
  return blob;
}

std::vector<NamedTensor*> CaffeModelMVR::ResolvedOutputs(bool blob_fallback) {
  std::vector<NamedTensor*> found;
  Net* net = RunnableNet();
  if (net == nullptr) return found;
  if (output_names_.empty()) return net->getOutputTensors();
  for (const std::string& name : output_names_) {
    hpc::mvrwrapper::Layer* layer = net->getLayerByName(name);
    if (layer != nullptr)
      found.push_back(FirstTop(layer));
    else
      found.push_back(blob_fallback ? net->getTensorByName(name) : nullptr);
  }
  return found;
}

std::vector<ShadowBlob> CaffeModelMVR::GetOutput(bool share) {
  std::vector<ShadowBlob> blobs;
  for (NamedTensor* tensor : ResolvedOutputs(true)) {
    if (tensor == nullptr) continue;
    blobs.push_back(MakeBlob(tensor, share));
    blobs.back().name_ = tensor->name;
  }
  return blobs;
}

int CaffeModelMVR::GetOutputCount() {
  if (!output_names_.empty()) return static_cast<int>(output_names_.size());
  Net* net = RunnableNet();
  return net == nullptr ? 0 : static_cast<int>(net->getOutputTensors().size());
}

std::array<int, 4> CaffeModelMVR::GetOutputShape(int index) {
  const std::vector<NamedTensor*> outputs = ResolvedOutputs(false);
  if (index < 0 || static_cast<size_t>(index) >= outputs.size() || outputs[index] == nullptr)
    return {0, 0, 0, 0};
  return ShapeOf(*outputs[index]);
}

int CaffeModelMVR::GetOutputElementCount() {
  uint64_t sum = 0;
  for (NamedTensor* tensor : ResolvedOutputs(false))
    if (tensor != nullptr) sum += tensor->elementCount();
  return static_cast<int>(std::min<uint64_t>(sum, std::numeric_limits<int>::max()));
}

int CaffeModelMVR::GetInputCount() {
  Net* net = RunnableNet();
  return net == nullptr ? 0 : static_cast<int>(net->getInputTensors().size());
}

std::array<int, 4> CaffeModelMVR::GetInputShape(int index) {
  Net* net = RunnableNet();
  if (net == nullptr || index < 0 || static_cast<size_t>(index) >= net->getInputTensors().size() ||
      net->getInputTensors()[index] == nullptr)
    return {0, 0, 0, 0};
  return ShapeOf(*net->getInputTensors()[index]);
}

sdk_cv::ElementType CaffeModelMVR::GetElementType() {
  Net* net = RunnableNet();
  if (net == nullptr || net->getInputTensors().empty()) return sdk_cv::ELEM_F32;
  return PrimitiveTypeToIMatType(net->getInputTensors()[0]->dataType());
}

ShadowBlob CaffeModelMVR::GetBlobByName(const std::string& name, bool share) {
  Net* net = RunnableNet();
  NamedTensor* tensor = net != nullptr ? net->getTensorByName(name) : nullptr;
  if (tensor == nullptr) throw CV_Common_Exception("GetBlobByName: getTensorByName failed", -4);
  return MakeBlob(tensor, share);
}

bool CaffeModelMVR::SetBlobByName(const std::string& name, const ShadowBlob& blob) {
  Net* net = RunnableNet();
  NamedTensor* tensor = net != nullptr ? net->getTensorByName(name) : nullptr;
  if (tensor == nullptr) throw CV_Common_Exception("SetBlobByName: getTensorByName failed", -4);
  return BindBlob(tensor, blob, copy_blob_names_.count(name) == 0) != Bind::kRefused;
}

std::vector<std::string> CaffeModelMVR::GetLayerNames() const {
  std::vector<std::string> names;
  if (binding_ == nullptr || binding_->net_model == nullptr) return names;
  const NetModel& model = *binding_->net_model;
  for (size_t i = 0; i < model.getLayerCount(); ++i)
    if (const auto* p = model.getLayerParameter(i)) names.push_back(p->name);
  return names;
}

CaffeModelMVR* CaffeModelMVR::Clone() const {
  auto* clone = new CaffeModelMVR();
  if (file_ != nullptr) clone->SetModelFile(*file_);
  clone->output_names_ = output_names_;
  clone->binding_ = new NetBinding();
  if (binding_ != nullptr) clone->binding_->net_model = binding_->net_model;
  return clone;
}

void RegisterCaffeModelMVR() {
  CaffeModelRegistry::Unfilled().Register(1, [] { return new CaffeModelMVR(); });
}

}  // namespace protector

// Reader of the libsvm text model into libsvm's model record, for SVM entries
// of model packages (members are streams, not files).
#pragma once

#include <istream>

struct svm_model;

// A new model (release with svm_free_and_destroy_model), or null when the
// text is no complete, consistent model.
svm_model* read_svm_model(std::istream& in);
svm_model* read_svm_model(const char* path);

// The header up to and including the "SV" line. Arrays that the header gives
// are allocated with malloc into `model`; on false the caller frees them.
bool read_svm_model_header(std::istream& in, svm_model& model);

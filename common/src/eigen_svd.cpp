// The one copy of the shared decompositions' code (see dz/eigen_svd.h).
#include "dz/eigen_svd.h"

template class Eigen::JacobiSVD<Eigen::MatrixXf>;
template class Eigen::JacobiSVD<Eigen::MatrixXd>;

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: asks dpkg first and only runs apt-get (with one update) when
# something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test/bench frameworks
  build-essential cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # libraries linked into the SDK
  libeigen3-dev libstb-dev libassimp-dev
  libprotobuf-dev protobuf-compiler
  libsvm-dev picojson-dev rapidjson-dev nlohmann-json3-dev
  libopencv-imgproc-dev libsimde-dev
  libzip-dev zlib1g-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  # reference engines of the tests (networks, pose solvers, optical flow)
  libopencv-dnn-dev libopencv-calib3d-dev libopencv-video-dev
  # benchmark-only peers
  libyuv-dev libopenblas-dev libdnnl-dev libopencv-contrib-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

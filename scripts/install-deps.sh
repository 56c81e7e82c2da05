#!/usr/bin/env bash
# Installs the Debian packages the build, tests, demo and benchmarks need; does nothing
# when all of them are present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  liblua5.1-0-dev libucl-dev libx11-dev libxext-dev libxi-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core libcairo2-dev
  libhpdf-dev libsane-dev sane-utils libisal-dev
  xvfb xauth xclip x11-utils imagemagick ffmpeg poppler-utils
  libpixman-1-dev libmypaint-dev libvips-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

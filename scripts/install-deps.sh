#!/usr/bin/env bash
# Installs every Debian package Velmor needs to build, run and test.
# Idempotent and non-interactive: when everything is already there it does nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-tools-dev-tools
  libgl1-mesa-dev libxkbcommon-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libsndfile1-dev libkissfft-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg espeak-ng sox
  xvfb xauth imagemagick
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core
  libcairo2-dev libpango1.0-dev libqpdf-dev qpdf poppler-utils zlib1g-dev
  fonts-urw-base35 fonts-noto-cjk fonts-noto-color-emoji
  openssl
  libxxhash-dev
  python3-fusepy
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need.
# Installs nothing when every package is already present.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build pkg-config ccache
  # window, GL context, input
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl-dev libegl-mesa0 libglx-mesa0
  # script language and file formats
  liblua5.1-0-dev libtinyxml-dev libexpat1-dev libpng-dev libjpeg-dev
  zlib1g-dev libminizip-dev libssl-dev
  # sound
  libopenal-dev libogg-dev libvorbis-dev
  # physics
  libbullet-dev
  # shader compiler layer
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  # font generation
  libfreetype-dev fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool
  zip unzip sox imagemagick openssl
  # the script debugger's tool and its end-to-end tests
  python3
  # fuzz campaigns (fuzz/run.sh)
  clang libclang-rt-14-dev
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

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs what building and testing Halvestra needs on Debian or Ubuntu.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git ccache clang-format
    juce-modules-source
    libxrandr-dev libxinerama-dev libxcursor-dev libx11-dev libxext-dev
    libfreetype-dev libasound2-dev
    fonts-dejavu-core
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils matchbox-window-manager xdotool
    clang-22 libclang-rt-22-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

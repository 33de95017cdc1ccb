#!/usr/bin/env bash
# Installs what building and testing Halvestra needs on Debian or Ubuntu, and only that.
#   scripts/install-deps.sh                 everything (what CI needs)
#   scripts/install-deps.sh module          the module and the host tool (the quick start)
#   scripts/install-deps.sh FLAVOUR ...     what those test flavours need (plain, juce8, package,
#                                           address, thread, realtime, fuzz); realtime and fuzz need
#                                           clang 22; package adds help2man for the tool's manual page
#                                           and lintian, Debian's checker of packages
#   scripts/install-deps.sh daw             Ardour, in which a test plays the module (skipped without it)
# Does nothing when everything is already there.
set -euo pipefail

module=(
    build-essential cmake pkg-config git ccache
    juce-modules-source
    libxrandr-dev libxinerama-dev libxcursor-dev libx11-dev libxext-dev
    libfreetype-dev libasound2-dev
    libaubio-dev libfftw3-dev libflac-dev
    fonts-dejavu-core
)
tests=(
    clang-format hydrogen-drumkits
    libgtest-dev libbenchmark-dev valgrind
    xvfb xauth x11-utils matchbox-window-manager xdotool xclip
)
# The Linux package: the tool's manual page is written from its help, and Debian's checker checks it.
package=(help2man lintian)
# What JUCE 8 needs beyond JUCE 7 on Linux (its fonts go through fontconfig).
juce8=(libfontconfig-dev)
clang=(clang-22 libclang-rt-22-dev)
daw=(ardour)

purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(plain realtime package)

packages=("${module[@]}")
withTests=false
withClang=false
withJuce8=false
withDaw=false
withPackage=false

for purpose in "${purposes[@]}"; do
    case "$purpose" in
        module) ;;
        package) withPackage=true ;;
        plain | address | thread) withTests=true ;;
        juce8) withTests=true; withJuce8=true ;;
        realtime | fuzz) withTests=true; withClang=true ;;
        daw) withDaw=true ;;
        *) echo "unknown purpose: $purpose (module, package, plain, juce8, address, thread, realtime, fuzz or daw)" >&2; exit 2 ;;
    esac
done

! $withTests || packages+=("${tests[@]}")
! $withClang || packages+=("${clang[@]}")
! $withJuce8 || packages+=("${juce8[@]}")
! $withDaw || packages+=("${daw[@]}")
! $withPackage || packages+=("${package[@]}")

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

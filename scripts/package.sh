#!/usr/bin/env bash
# Builds the Linux package: halvestra_<version>_<arch>.deb, which installs the module into
# /usr/lib/vst3/Halvestra.vst3 and the host tool into /usr/bin/halvestra-host, and a .tar.gz of
# the same tree for other distributions; both land in build-package/packages/ and their paths
# are printed, one a line. The shipped module and tool are stripped; the package carries a changelog
# and the tool's manual page, as Debian's policy asks (tests/package/test-package.sh checks it with
# lintian).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" package
"$root/scripts/build.sh" package > /dev/null

out="$root/build-package/packages"
rm -rf "$out"
cpack --config "$root/build-package/CPackConfig.cmake" -B "$out" > /dev/null
ls "$out"/halvestra_*.deb "$out"/halvestra_*.tar.gz

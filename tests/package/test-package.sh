#!/usr/bin/env bash
# Checks the built Linux package with lintian (Debian's checker: no error or warning), installs it
# as a user would, uses what it installed, removes it and checks that nothing is left behind.
#   tests/package/test-package.sh halvestra_<version>_<arch>.deb
# Needs root (or sudo). Refuses to run where a halvestra package is installed already, so that it
# never replaces or removes a user's own installation.
set -uo pipefail

deb="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
passed=0
failed=0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

check()
{
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
    fi
}

if dpkg-query -W -f='${Status}' halvestra 2> /dev/null | grep -q "install ok installed"; then
    echo "A halvestra package is installed on this machine already: the package test leaves it alone."
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The tool runs with a home of its own, so that nothing it may write lands in the user's.
export HOME="$work/home"
mkdir -p "$HOME"

# A command whose output matters only when it fails.
quietly()
{
    local log
    log="$(mktemp)"
    if "$@" > "$log" 2>&1; then
        rm -f "$log"
    else
        cat "$log"
        rm -f "$log"
        return 1
    fi
}

snapshotSystem()
{
    find /usr /etc /opt -xdev -not -path '/etc/ld.so.cache' 2> /dev/null | sort
}

check "lintian finds no error or warning in the package" quietly lintian --fail-on error,warning "$deb"

snapshotSystem > "$work/before.txt"

check "the package installs with its dependencies" \
    quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb"

check "the module is in the system's VST3 folder" \
    test -f /usr/lib/vst3/Halvestra.vst3/Contents/x86_64-linux/Halvestra.so
check "the host tool is on the PATH" test "$(command -v halvestra-host)" = /usr/bin/halvestra-host
check "the copyright file names the licences" \
    grep -q "GPL-3.0-or-later" /usr/share/doc/halvestra/copyright
check "the package declares the shared libraries it links" \
    bash -c "dpkg-query -W -f='\${Depends}' halvestra | grep -q 'libc6' && dpkg-query -W -f='\${Depends}' halvestra | grep -q 'libfreetype6'"

version="$(dpkg-deb --field "$deb" Version)"
maintainer="$(dpkg-deb --field "$deb" Maintainer)"
changelog="$(zcat /usr/share/doc/halvestra/changelog.gz)"
check "the changelog's latest entry is the package's version, signed by its maintainer" \
    bash -c "head -n 1 <<< \"\$1\" | grep -qF 'halvestra ($version) ' && grep -m 1 '^ -- ' <<< \"\$1\" | grep -qF ' -- $maintainer  '" _ "$changelog"
check "the manual page shows the tool's usage" \
    bash -c "MANWIDTH=200 man -l /usr/share/man/man1/halvestra-host.1.gz 2> /dev/null | grep -q 'halvestra-host render BUNDLE IN.mid OUT.mid'"

info="$(halvestra-host info /usr/lib/vst3/Halvestra.vst3 2>&1)"
check "info loads the installed module" \
    bash -c "grep -q 'Halvestra' <<< \"\$1\" && grep -q 'Parameters:  1154' <<< \"\$1\"" _ "$info"

render="$(halvestra-host render /usr/lib/vst3/Halvestra.vst3 "$root/examples/groove.mid" "$work/out.mid" 2>&1)"
check "render plays the example groove through the installed module one beat later" \
    bash -c "grep -q 'events in: 96, out: 96, shift min/mean/max: 625.00 / 625.00 / 625.00 ms' <<< \"\$1\"" _ "$render"
check "render writes its output" test -s "$work/out.mid"

check "the package purges" quietly $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq halvestra
check "dpkg no longer knows the package" \
    bash -c "! dpkg-query -W -f='\${Status}' halvestra 2> /dev/null | grep -q installed"

snapshotSystem > "$work/after.txt"
left="$(diff "$work/before.txt" "$work/after.txt")"
check "nothing is left behind under /usr, /etc and /opt" test -z "$left"
[ -z "$left" ] || echo "$left"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# From a fresh machine to delayed MIDI: installs what is missing, builds the
# plug-in (which installs it into ~/.vst3), shows what a host sees of it and
# renders the example groove through it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" plain

host="$root/build/tools/halvestra-host"
module="$HOME/.vst3/Halvestra.vst3"

echo
"$host" info "$module"
echo
"$host" render "$module" "$root/examples/groove.mid" "$root/build/groove-delayed.mid"
echo
echo "Delayed groove written to build/groove-delayed.mid"

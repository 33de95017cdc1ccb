#!/usr/bin/env bash
# From a fresh machine to delayed MIDI: installs what is missing, builds the
# plug-in (which installs it into ~/.vst3) and the host tool (linked into
# ~/.local/bin), shows what a host sees of the plug-in and renders the example
# groove through it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" module
"$root/scripts/build.sh" module

host="$root/build/tools/halvestra-host"
module="$HOME/.vst3/Halvestra.vst3"

mkdir -p "$HOME/.local/bin"
ln -sf "$host" "$HOME/.local/bin/halvestra-host"

echo
"$host" info "$module"
echo
# A feel for the groove: hard snares lay back, ghost notes push ahead, the kick
# leans a little forward and the hi-hat wanders by up to 6 ms either way.
"$host" render "$module" "$root/examples/groove.mid" "$root/build/groove-delayed.mid" \
    --set note38_highV=120 --set note38_highD=12 --set note38_centerV=80 --set note38_centerD=0 \
    --set note38_lowV=30 --set note38_lowD=-15 \
    --set note36_centerD=-4 --set note36_highD=-4 \
    --set note42_maxMs=6 --set note42_minMs=-6
echo
echo "Delayed groove written to build/groove-delayed.mid"
echo "The host tool is linked as ~/.local/bin/halvestra-host."

case ":$PATH:" in
    *":$HOME/.local/bin:"*)
        echo "~/.local/bin is on your PATH: the README's halvestra-host commands work as they stand." ;;
    *)
        echo "~/.local/bin is not on this shell's PATH; for the README's halvestra-host commands, run"
        echo
        echo "    export PATH=\"\$HOME/.local/bin:\$PATH\""
        echo
        echo "(and add that line to ~/.profile to keep it)." ;;
esac

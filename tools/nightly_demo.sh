#!/usr/bin/env bash
# Builds the programs, makes a fresh sample world in scratch/, lets the NPCs live one night
# in it, shows what happened, writes the board's web site and shows what the next week would
# bring.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Only what the demo runs: the four programs and make_sample_world, not the tests (which
# need googletest; tools/run_tests.sh builds and runs them).
echo "== Building brevock, brevedit, brevbull, orvane and make_sample_world in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" \
    --target brevock brevedit brevbull orvane make_sample_world |
    sed -u -n -e 's|^\[ *[0-9]*%\] Building CXX object \([^/]*\)/CMakeFiles/[^/]*\.dir/\(.*\)\.o$|   compiling \1/\2|p' \
        -e 's|^\[ *[0-9]*%\] Linking CXX executable \(\.\.\/\)*\(.*\)$|   linking   \2|p'
echo

rm -rf scratch/world scratch/site
mkdir -p scratch
build/make_sample_world scratch/world >/dev/null
engine_dir=scratch/world/brevock
host_dir=scratch/world/wyrmhold

# The host game's colour codes as terminal colours: `1-`9 as themselves, `0 light green,
# `. green, `% white, `! light cyan, `@ light red, `# light magenta, `$ yellow. Lines of
# mail that carry an action for the game ("`-005", "`E20", ...) are shown as they stand.
show_colours() {
    sed -e 's/\r$//' \
        -e '/^`[-TYUIEVb{`]/b' \
        -e 's/`1/\x1b[0;34m/g; s/`2/\x1b[0;32m/g; s/`3/\x1b[0;36m/g; s/`4/\x1b[0;31m/g' \
        -e 's/`5/\x1b[0;35m/g; s/`6/\x1b[0;33m/g; s/`7/\x1b[0;37m/g; s/`8/\x1b[0;90m/g' \
        -e 's/`9/\x1b[0;94m/g; s/`0/\x1b[0;92m/g; s/`\./\x1b[0;32m/g; s/`%/\x1b[0;97m/g' \
        -e 's/`!/\x1b[0;96m/g; s/`@/\x1b[0;91m/g; s/`#/\x1b[0;95m/g; s/`\$/\x1b[0;93m/g' \
        -e 's/`./\x1b[0;97m/g; s/$/\x1b[0m/'
}

echo "== New NPCs (orvane 8 -a in $engine_dir)"
# Its screen goes nowhere; its last line, on standard error, names the NPCs it added.
(cd "$engine_dir" && "$root/build/orvane" 8 -a </dev/null 2>&1 >/dev/null) | sed 's/^/   /' ||
    echo "orvane ended with code $?"
echo
echo "== Before the night (brevock --check in $engine_dir)"
(cd "$engine_dir" && "$root/build/brevock" --check) | sed 's/^/   /' ||
    echo "brevock --check ended with code $?"
echo
echo "== The night's run (brevock in $engine_dir)"
# The status screen goes to a log; run it in a terminal to watch it.
(cd "$engine_dir" && "$root/build/brevock" </dev/null >"$root/scratch/brevock-screen.log") ||
    echo "brevock ended with code $?"
echo "   done (status screen in scratch/brevock-screen.log)"
echo
echo "== Today's news ($host_dir/lognow.txt)"
show_colours < "$host_dir/lognow.txt"
echo
echo "== The bar ($host_dir/bar.txt) and the dark bar ($host_dir/darkbar.txt)"
show_colours < "$host_dir/bar.txt"
echo "   --"
show_colours < "$host_dir/darkbar.txt"
echo
# The first human player with mail: the NPCs' answers to the letters the players left them.
for mail in "$host_dir"/mail[0-4].dat; do
    if [ -s "$mail" ]; then
        echo "== Mail the NPCs sent to player $(basename "$mail" .dat | tr -d 'a-z') ($mail)"
        show_colours < "$mail"
        break
    fi
done
echo
echo "== NPC rankings (brevbull in $engine_dir)"
(cd "$engine_dir" && "$root/build/brevbull" </dev/null >/dev/null) || echo "brevbull ended with code $?"
if [ -t 1 ]; then
    cat "$engine_dir/npcrank.ans"
    printf '\033[0m\n'
else
    sed 's/\r$//' "$engine_dir/npcrank.txt"
fi
echo "(player rankings: $engine_dir/plrank.ans and plrank.txt)"
echo
echo "== The board's web site (brevbull --html in $engine_dir)"
(cd "$engine_dir" && "$root/build/brevbull" --html "$root/scratch/site") ||
    echo "brevbull --html ended with code $?"
echo "   $root/scratch/site/index.html"
echo
echo "== The week to come, simulated (brevock --simulate 7 in $engine_dir)"
# Runs on a copy: the world above stays as the night left it.
(cd "$engine_dir" && "$root/build/brevock" --simulate 7 </dev/null) ||
    echo "brevock --simulate ended with code $?"

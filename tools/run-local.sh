#!/bin/sh
# make run: the door for a local caller at this terminal, in a scratch folder run/.
#
# run/ gets a configuration made by pestcfg (kept once made, so changes to it
# stay), a DOOR.SYS for a local call (COM0:) by the sysop, and an empty list
# when there is none yet. Drive C: of the door is run/.
set -e

build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in
/*) ;;
*) build="$root/$build" ;;
esac
run="$root/run"
caller="LOCAL SYSOP"

for program in pestdoor pestcfg; do
    if [ ! -x "$build/$program" ]; then
        echo "run-local: $build/$program is not built (make build first)" >&2
        exit 1
    fi
done

mkdir -p "$run"
if [ ! -f "$run/PEST.CFG" ]; then
    "$build/pestcfg" "$run/PEST.CFG" create \
        "drop_file_path=DOOR.SYS" \
        "bbs_name=The Local Test Board" \
        "sysop_name=$caller" \
        "bulletin_path=PESTBLT"
fi

# DOOR.SYS, 31 lines with CR LF: port 0 makes the call local.
{
    printf '%s\r\n' "COM0:" "0" "Y" "1" "19200" "Y" "N" "N" "N" \
        "$caller" "HOMETOWN, USA" "000-000-0000" "000-000-0000" "" \
        "100" "1" "01/01/94" "3600" "60" "GR" "24" "Y" "" "" "" \
        "1" "" "" "" "" ""
} >"$run/DOOR.SYS"

[ -f "$run/pest.dat" ] || : >"$run/pest.dat"

cd "$run"
exec "$build/pestdoor" PEST.CFG

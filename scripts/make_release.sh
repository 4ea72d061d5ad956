#!/bin/sh
# Writes a small firmware release for the virtual card (mcdl-cardsim) into DIR: the RAM
# loader, the partition table and the flash images with random contents, dsp2.mbn with
# a location record, and the EFS image(s) holding the card's release version so that
# the station's version gate accepts the card.
#
#   scripts/make_release.sh DIR [single|cefs-larger|cefs-smaller] [AMSS_KB]
#
# VERSION (default KESTREL_B104V02, the virtual card's) is the card's release version.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 DIR [single|cefs-larger|cefs-smaller] [AMSS_KB]" >&2
    exit 2
fi
dir=$1
layout=${2:-single}
amss_kb=${3:-64}
version=${VERSION:-KESTREL_B104V02}
# The station searches the version up to its last capital V.
wanted=${version%V*}
[ -n "$wanted" ] || wanted=$version

case $layout in single|cefs-larger|cefs-smaller) ;; *) echo "$0: unknown layout $layout" >&2; exit 2 ;; esac
mkdir -p "$dir"

random() { head -c "$1" /dev/urandom; }
kb() { n=$(( amss_kb * 1024 / $1 )); [ "$n" -ge 1200 ] || n=1200; echo "$n"; }

random 3000 > "$dir/armprg.bin"
random 512 > "$dir/partition.mbn"
random "$(kb 16)" > "$dir/dbl.mbn"
random "$(kb 16)" > "$dir/fsbl.mbn"
random "$(kb 8)" > "$dir/osbl.mbn"
random "$(kb 1)" > "$dir/amss.mbn"
random "$(kb 4)" > "$dir/dsp1.mbn"
# dsp2.mbn: the location record's marker at offset 256, a multiple of four.
{ random 256; printf '\054\032\276\156'; random $(( $(kb 2) - 260 )); } > "$dir/dsp2.mbn"

large() { n=$(kb 2); { random $(( n / 3 )); printf '%s' "$wanted"; random $(( n - n / 3 )); } > "$1"; }
small() { random "$(kb 4)" > "$1"; }
rm -f "$dir/efs.mbn" "$dir/cefs.mbn" "$dir/cefs_apps.mbn"
case $layout in
    single) large "$dir/efs.mbn" ;;
    cefs-larger) large "$dir/cefs.mbn"; small "$dir/cefs_apps.mbn" ;;
    cefs-smaller) small "$dir/cefs.mbn"; large "$dir/cefs_apps.mbn" ;;
esac
echo "release written to $dir ($layout, version $version)"

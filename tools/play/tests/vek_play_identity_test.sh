#!/usr/bin/env bash
# vek-play --identity: the application id of the program's own path, the device type from
# fixture system roots, every thread gone after destroy, and the user's configuration untouched.
#   vek_play_identity_test.sh VEK_PLAY
set -euo pipefail
play=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
field() { sed -n "s/^$1 //p"; }

mkdir -p "$work/config"
out=$(XDG_CONFIG_HOME="$work/config" "$play" --identity)
path=$(readlink -f "$play")
id=${path#/}
check "application id of its own path" "${id//\//.}" "$(field application-id <<< "$out")"
check "operating system" "Linux" "$(field operating-system <<< "$out")"
read -r before after <<< "$(field threads <<< "$out")"
check "threads back to the count before the player" "$before" "$after"
check "configuration folder still empty" "" "$(ls -A "$work/config")"

root=$work/root
mkdir -p "$root/sys/class/dmi/id" "$root/proc"
printf 'V\n' > "$root/sys/class/dmi/id/sys_vendor"
printf 'P\n' > "$root/sys/class/dmi/id/product_name"
printf 'processor\t: 0\nmodel name\t: C\n' > "$root/proc/cpuinfo"
out=$("$play" --identity --system-root "$root")
check "device type from vendor, product and processor" "V / P / C" "$(field device-type <<< "$out")"
rm "$root/sys/class/dmi/id/product_name"
out=$("$play" --identity --system-root "$root")
check "device type without a product name" "PC / C" "$(field device-type <<< "$out")"
# A FIFO in place of a file is passed over as an absent one, at once: nothing writes to it.
mkfifo "$root/sys/class/dmi/id/product_name"
set +e
out=$(timeout 60 "$play" --identity --system-root "$root")
rc=$?
set -e
check "identity with a FIFO under the system root" "0" "$rc"
check "device type with a FIFO for the product name" "PC / C" "$(field device-type <<< "$out")"
mkdir -p "$work/empty"
out=$("$play" --identity --system-root "$work/empty")
check "device type from an empty root" "PC / " "$(field device-type <<< "$out")"

set +e
"$play" --identity "$root" > /dev/null 2>&1
rc=$?
set -e
check "no file argument in identity mode" "2" "$rc"
exit $fail

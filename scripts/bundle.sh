#!/usr/bin/env bash
# Makes the update bundle: "Kovela Sync-<version>.tar.gz" holding one folder "Kovela Sync/" with
#   bin/kovela-sync, bin/kovela-share   the programs (stripped)
#   share/kovela-sync/translations      the English texts (kovela_en.qm), found beside bin/ as in /usr
#   .kovela-bundle                      the marker: one line "io.kovela.sync"; a folder holding it
#                                       is a bundle that the program may replace when it updates
#   LICENSE, README                     the licence and what the bundle needs from the system
# The version is the one kovela-sync reports. The archive is reproducible (sorted names, owner 0,
# times from SOURCE_DATE_EPOCH or the last commit). Prints the archive's path.
#
# Usage: scripts/bundle.sh [--sync PROGRAM] [--share PROGRAM] [--translations DIR] BUILD_DIR OUT_DIR
#   --sync/--share take the programs from elsewhere than BUILD_DIR/src/app and BUILD_DIR/src/share,
#   --translations the .qm files from elsewhere than BUILD_DIR/translations.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
sync="" share="" translations=""
while [ $# -gt 0 ]; do
  case $1 in
    --sync) sync=$2; shift 2 ;;
    --share) share=$2; shift 2 ;;
    --translations) translations=$2; shift 2 ;;
    -h|--help) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
build=$1 out=$2
sync=${sync:-$build/src/app/kovela-sync}
share=${share:-$build/src/share/kovela-share}
translations=${translations:-$build/translations}
for program in "$sync" "$share"; do
  [ -x "$program" ] || { echo "bundle.sh: no program at $program (build first)" >&2; exit 1; }
done
[ -f "$translations/kovela_en.qm" ] || { echo "bundle.sh: no kovela_en.qm in $translations (build first)" >&2; exit 1; }
version=$("$sync" --version | awk '{print $2}')
[ -n "$version" ] || { echo "bundle.sh: $sync did not report its version" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
bundle="$stage/Kovela Sync"
mkdir -p "$bundle/bin"
install -m 0755 "$sync" "$bundle/bin/kovela-sync"
install -m 0755 "$share" "$bundle/bin/kovela-share"
mkdir -p "$bundle/share/kovela-sync/translations"
install -m 0644 "$translations"/*.qm "$bundle/share/kovela-sync/translations/"
if command -v strip >/dev/null; then strip --strip-unneeded "$bundle/bin/kovela-sync" "$bundle/bin/kovela-share"; fi
printf 'io.kovela.sync\n' > "$bundle/.kovela-bundle"
install -m 0644 "$root/LICENSE" "$bundle/LICENSE"
cat > "$bundle/README" <<README
Kovela Sync $version

Put this folder at ~/Applications/Kovela Sync and start bin/kovela-sync. From there it updates
itself: it checks a signed manifest every six hours and replaces this folder with a verified
newer version (the file .kovela-bundle marks the folder as one it may replace).

It uses Debian 12's own Qt 6 and libraries; install them once with

  sudo apt install libqt6widgets6 libqt6quick6 libqt6qml6 libqt6svg6 libqt6dbus6 libqt6network6 \\
    qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls \\
    qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtqml-workerscript \\
    qt6-translations-l10n libsecret-1-0 libssl3 gnome-keyring

Licence: GPL-3.0-or-later (LICENSE).
README

mkdir -p "$out"
archive="$(cd "$out" && pwd)/Kovela Sync-$version.tar.gz"
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
find "$stage" -exec touch -h -d "@$stamp" {} +
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -C "$stage" -cf - "Kovela Sync" \
  | gzip -9n > "$archive.part"
mv "$archive.part" "$archive"
echo "$archive"

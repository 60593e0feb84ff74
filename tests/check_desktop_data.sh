#!/usr/bin/env bash
# The installed menu entry, AppStream metadata and man pages pass the tools that
# desktops and software centres judge them with.
set -euo pipefail
build_dir=$1
app_id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
passed=0
fail() { echo "FAIL: $*"; echo "desktop data: $passed passed, 1 failed"; exit 1; }

desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
passed=$((passed + 1))
grep -qx 'Keywords=focuser;focus;telescope;readout;serial;astronomy;' "$desktop" || fail "Keywords"
passed=$((passed + 1))
# Strict: a warning fails as an error does.
appstreamcli validate --no-net --strict "$metainfo" >/tmp/appstream.$$ 2>&1 ||
  { cat /tmp/appstream.$$; rm -f /tmp/appstream.$$; fail "appstreamcli validate"; }
rm -f /tmp/appstream.$$
passed=$((passed + 1))
# The metadata names the menu entry that is installed, and a screenshot and release.
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "launchable"
grep -q '<screenshot type="default">' "$metainfo" || fail "screenshot"
grep -Eq '<release version="[0-9.]+" date="[0-9]{4}-[0-9]{2}-[0-9]{2}"' "$metainfo" || fail "release"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "content rating"
passed=$((passed + 1))
for page in zelmarfocus focuser-sim; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  passed=$((passed + 1))
done
echo "desktop data: $passed passed, 0 failed"

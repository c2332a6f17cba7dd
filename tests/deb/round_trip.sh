#!/usr/bin/env bash
# The Debian package's round trip, as root: installs it with apt-get, runs the
# installed quorvex-cli on a small tree and the installed window once under Xvfb,
# finds the manual pages with man, then purges the package and checks that nothing of
# it is left: none of the files that `dpkg -L` listed, none of its own folders, no
# manual page, no package that apt-get brought in for it.
# Usage: tests/deb/round_trip.sh dist/quorvex_<version>_<arch>.deb   (run by
# scripts/package-deb --test, which scripts/test runs)
set -euo pipefail

deb=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
export DEBIAN_FRONTEND=noninteractive
passed=0

fail() {
  echo "package round trip: $*" >&2
  echo "package: $passed passed, 1 failed" >&2
  exit 1
}
check() { passed=$((passed + 1)); echo "  ok: $*"; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and removes $package)"
# The round trip ends by purging the package: one that is there already is the
# user's, and is not ours to take away.
if dpkg-query -W "$package" >/dev/null 2>&1; then
  fail "$package is already known to dpkg ($(dpkg-query -W -f='${db:Status-Abbrev}${Version}' "$package")): remove it first (apt-get purge $package)"
fi

# What is installed now, to put the machine back as it was.
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}=${Version}\n' | awk '$1 ~ /^.i/ {print $2}' | sort
}
before=$(mktemp)
installed_packages >"$before"
work=$(realpath "$(mktemp -d)")
window_pid=

cleanup() {
  local status=$?
  if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
  # The Xvfb of scripts/xvfb-env, also when the stop came while it was starting.
  if [ -n "${xvfb_env_pid:-}" ]; then kill "$xvfb_env_pid" 2>/dev/null || true; wait "$xvfb_env_pid" 2>/dev/null || true; fi
  if [ -n "${xvfb_env_fd:-}" ]; then rm -f "$xvfb_env_fd"; fi
  # After a failure half-way: the package and whatever came with it go again.
  if dpkg-query -W "$package" >/dev/null 2>&1; then
    apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
  fi
  local added
  added=$(comm -13 "$before" <(installed_packages) | sed 's/=.*//')
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    apt-get purge -y -qq $added >/dev/null 2>&1 || true
  fi
  rm -rf "$work" "$before"
  exit "$status"
}
trap cleanup EXIT
# Stopped by a signal, it still puts the machine back (through the EXIT trap).
trap 'exit 130' INT TERM HUP

# apt-get takes a file for a package name only when its path starts with / or ./:
# ./dist/... from the project's folder, as a user would type it.
cd "$root"
given=$deb
case "$deb" in "$root"/*) given=./${deb#"$root"/} ;; esac
echo "-- apt-get install $given"
if ! apt-get install -y -q "$given" >"$work/install.log" 2>&1; then
  # The lists may be too old for a dependency: once more after updating them.
  apt-get update -qq
  apt-get install -y -q "$given" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
fi
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package")" = "ii " ] || fail "$package is not installed after apt-get install"
check "installed $package $version; Depends: $(dpkg-query -W -f='${Depends}' "$package")"
new_dependencies=$(comm -13 "$before" <(installed_packages) | grep -v "^$package=" || true)
[ -z "$new_dependencies" ] || echo "  (apt-get brought in: $(echo "$new_dependencies" | tr "\n" " ")and they go again at the end)"

# Every file the package holds, as dpkg lists them, before anything else happens.
dpkg -L "$package" | sort >"$work/files"
for expected in /usr/bin/quorvex /usr/bin/quorvex-cli \
  /usr/share/man/man1/quorvex.1.gz /usr/share/man/man1/quorvex-cli.1.gz \
  /usr/share/quorvex/help/index.html /usr/share/quorvex/help/style.css \
  /usr/share/applications/org.quorvex.Quorvex.desktop /usr/share/metainfo/org.quorvex.Quorvex.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/org.quorvex.Quorvex.svg \
  /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.quorvex.Quorvex.png \
  /usr/share/doc/"$package"/copyright /usr/share/doc/"$package"/changelog.Debian.gz \
  /usr/share/doc/"$package"/README.md /usr/share/doc/"$package"/usage.md.gz \
  /usr/share/doc/"$package"/record-format.md.gz; do
  grep -qxF "$expected" "$work/files" || fail "the package does not hold $expected"
  [ -f "$expected" ] || fail "$expected is not installed"
done
# The README of the package is the user's, not the repository's.
cmp -s /usr/share/doc/"$package"/README.md "$root/docs/README.user.md" ||
  fail "/usr/share/doc/$package/README.md is not docs/README.user.md"
check "the package holds and installed the programs, manual pages, help manual, desktop entry, metadata, icons and the user's README ($(wc -l <"$work/files") paths)"

# Found on the PATH a user has, as installed.
[ "$(PATH=/usr/local/bin:/usr/bin:/bin command -v quorvex-cli)" = /usr/bin/quorvex-cli ] ||
  fail "quorvex-cli on the PATH is not /usr/bin/quorvex-cli"
/usr/bin/quorvex-cli --version | grep -qx "quorvex-cli $upstream" || fail "the installed quorvex-cli --version is not $upstream"

# The installed quorvex-cli on a small tree: two folders, three messages (one named
# in capitals, one with a body line that must be quoted) and a file that is no message.
tree=$work/tree
mkdir -p "$tree/Mail/Inbox" "$tree/Mail/Sent"
printf 'From: Ann <ann@example.com>\r\nDate: Mon, 5 Jan 2009 09:03:07 +0000\r\nSubject: a\r\n\r\nFrom the top.\r\n' \
  >"$tree/Mail/Inbox/a.eml"
printf 'From: bob@example.com\nDate: Tue, 6 Jan 2009 10:00:00 +0100\nSubject: b\n\nLF only\n' >"$tree/Mail/Inbox/B.EML"
printf 'From: ann@example.com\nDate: Wed, 7 Jan 2009 12:00:00 +0000\nSubject: c\n\nsent\n' >"$tree/Mail/Sent/c.eml"
printf 'not a message\n' >"$tree/Mail/notes.txt"
(cd "$work" && /usr/bin/quorvex-cli -o out tree/Mail) >"$work/cli.out" 2>"$work/cli.err" ||
  fail "the installed quorvex-cli ended with status $?: $(cat "$work/cli.err")"
grep -q "^Converted 3 of 3 messages into 2 mbox files in " "$work/cli.out" || fail "quorvex-cli said: $(cat "$work/cli.out")"
mirrored=$work/out/${work#/}/tree/Mail
inbox=$mirrored/Inbox/Inbox.mbox sent=$mirrored/Sent/Sent.mbox
[ -f "$inbox" ] && [ -f "$sent" ] || fail "no $inbox and $sent: $(cd "$work" && find out -type f)"
[ "$(grep -c '^From ' "$inbox")" = 2 ] && [ "$(grep -c '^From ' "$sent")" = 1 ] || fail "the mbox files hold the wrong records"
# Names in byte order: B.EML before a.eml.
head -n 1 "$inbox" | grep -qx $'From bob@example.com Tue Jan 06 09:00:00 2009\r' || fail "first separator: $(head -n 1 "$inbox")"
grep -qx $'From ann@example.com Mon Jan 05 09:03:07 2009\r' "$inbox" || fail "no separator for a.eml in $inbox"
grep -q $'^>From the top.\r$' "$inbox" || fail "the body's From line is not quoted"
status=0
/usr/bin/quorvex-cli >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "quorvex-cli without arguments ended with status $status, not 2"
check "the installed quorvex-cli converted a tree of 3 messages into 2 mbox files; status 2 for a usage error"

# The installed window, once, on a private Xvfb, with a home of its own so that
# nothing is written into the user's: it must show its window, and end with status
# 0 on SIGTERM (as when the desktop session ends).
. "$root/scripts/xvfb-env"
mkdir -p "$work/home" && mkdir -m 700 "$work/runtime"
(cd "$work" && exec env -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
  /usr/bin/quorvex </dev/null >"$work/window.log" 2>&1) &
window_pid=$!
window=
for _ in $(seq 100); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Quorvex": \("quorvex" "Quorvex"\)/ {print $1; exit}')
  [ -n "$window" ] && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "the installed window did not appear: $(cat "$work/window.log")"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the installed window is not shown"
kill -TERM "$window_pid"
status=0
for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$window_pid" 2>/dev/null && fail "the installed window did not end within 10 s of SIGTERM"
wait "$window_pid" || status=$?
window_pid=
[ "$status" = 0 ] || fail "the installed window ended with status $status: $(cat "$work/window.log")"
xvfb_env_stop
xvfb_env_pid=
check "the installed window showed itself under Xvfb and ended with status 0 on SIGTERM"

# The manual pages, where man finds them, and formatted without a warning.
[ "$(man -w quorvex-cli)" = /usr/share/man/man1/quorvex-cli.1.gz ] || fail "man -w quorvex-cli: $(man -w quorvex-cli 2>&1)"
[ "$(man -w quorvex)" = /usr/share/man/man1/quorvex.1.gz ] || fail "man -w quorvex: $(man -w quorvex 2>&1)"
for page in quorvex-cli quorvex; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
LC_ALL=C.UTF-8 MANWIDTH=80 man -P cat quorvex-cli 2>/dev/null | grep -q -- "--keep-going" || fail "man quorvex-cli does not show --keep-going"
check "man -w finds quorvex-cli(1) and quorvex(1), which format without a warning"

echo "-- apt-get purge $package"
apt-get purge -y -q "$package" >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package: $(dpkg-query -W -f='${db:Status-Abbrev}' "$package")"
left=()
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A folder may stay when another package has it too (/usr/bin, /usr/share/icons/...).
  [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  left+=("$path")
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
man -w quorvex-cli >/dev/null 2>&1 && fail "man still finds quorvex-cli: $(man -w quorvex-cli)"
check "purged: none of the $(wc -l <"$work/files") paths of dpkg -L is left, except folders of other packages; man finds no page"

# The dependencies that apt-get brought in go too; everything else is as it was.
added=$(comm -13 "$before" <(installed_packages) | sed 's/=.*//')
if [ -n "$added" ]; then
  # shellcheck disable=SC2086
  apt-get purge -y -q $added >"$work/purge-added.log" 2>&1 || { cat "$work/purge-added.log" >&2; fail "could not purge $added"; }
fi
changed=$(diff "$before" <(installed_packages) || true)
[ -z "$changed" ] || fail "the installed packages differ from before the round trip:
$changed"
check "the installed packages are those of before the round trip"

echo "package: $passed passed, 0 failed"

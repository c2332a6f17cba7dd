#!/usr/bin/env bash
# Installs Quorvex silently under Wine, checks what was installed and registered,
# starts the installed programs, uninstalls silently and checks that everything is
# gone. Needs the Wine set-up of scripts/wine-env (WINEPREFIX) and a display.
# Usage: installer_test.sh SETUP.exe WINDOWPROBE.exe VERSION_TEXT
set -uo pipefail
setup=$1 probe=$2 version=$3
: "${WINEPREFIX:?run under scripts/wine-env}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex'
folder="$WINEPREFIX/drive_c/Program Files (x86)/Quorvex"
windows_folder='C:\Program Files (x86)\Quorvex'
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvex.lnk"

# What an earlier, interrupted run may have left.
rm -rf "$folder" "$shortcut"
wine reg delete "$key" /f /reg:32 >/dev/null 2>&1 </dev/null

wine "$setup" /S </dev/null
status=$?
[ "$status" = 0 ] || fail "the installer exited with $status"

for file in quorvex.exe help/index.html help/style.css uninstall.exe; do
  [ -f "$folder/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
registered=$(wine reg query "$key" /reg:32 2>/dev/null </dev/null | tr -d '\r')
grep -q "DisplayVersion.*REG_SZ.*$version\$" <<<"$registered" || fail "no uninstaller registered with version $version: $registered"
grep -q 'UninstallString.*uninstall.exe' <<<"$registered" || fail "no UninstallString: $registered"

# The installed window opens, and closes with its close box, ending the process.
opened=$(wine "$probe" "$windows_folder\\quorvex.exe" </dev/null | tr -d '\r')
grep -q '^window 543x401$' <<<"$opened" && grep -q '^exit 0$' <<<"$opened" || fail "the installed window: $opened"
if [ -f "$folder/quorvex-cli.exe" ]; then
  shown=$(wine "$windows_folder\\quorvex-cli.exe" --version </dev/null | tr -d '\r')
  grep -q "$version" <<<"$shown" || fail "quorvex-cli.exe --version printed: $shown"
fi

wine "$folder/uninstall.exe" /S </dev/null
# The uninstaller works from a copy of itself in the temporary folder and returns at
# once: wait for it to finish.
for _ in $(seq 100); do
  [ -e "$folder" ] || break
  sleep 0.1
done
[ -e "$folder" ] && fail "left after uninstalling: $(cd "$folder" && find . | tr '\n' ' ')"
[ -f "$shortcut" ] && fail "the Start-menu entry is left"
wine reg query "$key" /reg:32 >/dev/null 2>&1 </dev/null && fail "the uninstaller is still registered"

[ "$failures" = 0 ] && echo "installer: installed, started, uninstalled"
exit $((failures > 0))

#!/usr/bin/env bash
# Runs the commands of the zip's START-HERE.txt as a Windows user would type them:
# in the unpacked folder, one after the other in one command prompt (Wine's cmd),
# each as the text gives it. The commands are the text's lines indented by two
# spaces, taken from the text in the zip itself, so it cannot drift from what runs.
# Fails when a command fails (its exit status, or cmd's 9009 for a program it
# cannot find).
#
#   .ci/start-here-windows.sh ZIP
#
# Wine must be set up (WINEPREFIX, a running wineserver), as .ci/windows.sh does.
set -euo pipefail
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES
work=$(mktemp -d /tmp/shapetools-start.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
unzip -q "$zip"
folder=$(find . -mindepth 1 -maxdepth 1 -type d)
cd "$folder"
text=START-HERE.txt
[ -f "$text" ] || { echo "no $text in $zip" >&2; exit 1; }
mapfile -t commands < <(tr -d '\r' <"$text" | sed -n 's/^  \([^ ].*\)$/\1/p')
[ ${#commands[@]} -gt 0 ] || { echo "no commands in $text" >&2; exit 1; }
# A batch file of the commands, each followed by a check of its status.
{
  printf '@echo off\r\n'
  for i in "${!commands[@]}"; do
    printf 'echo ^> %s\r\n' "$(printf '%s' "${commands[$i]}" | sed 's/[|&<>^]/^&/g')"
    printf '%s\r\n' "${commands[$i]}"
    printf 'if errorlevel 1 (echo START-HERE command %d failed with status %%errorlevel%% & exit /b 1)\r\n' \
      "$((i + 1))"
  done
  printf 'echo START-HERE: all %d commands ran\r\n' "${#commands[@]}"
} >"$work/start-here.bat"
status=0
wine cmd /c "$(winepath -w "$work/start-here.bat")" </dev/null >"$work/out" 2>&1 || status=$?
tr -d '\r' <"$work/out"
[ "$status" -eq 0 ] && grep -q "^START-HERE: all ${#commands[@]} commands ran" <(tr -d '\r' <"$work/out")

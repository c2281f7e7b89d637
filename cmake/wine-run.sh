#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests.
#
# Wine's debugger is turned off: when it is on, a crashing program may end with
# status 0 instead of its exception code. Wine's own messages, the .NET and HTML
# installers and the desktop-menu helper are turned off as well. Settings already
# in the environment win.
#
# Now and then Wine cannot start a program at all (error 1359, ERROR_INTERNAL_ERROR,
# with nothing printed by the program). Such a run is made once more, and said so
# on standard error and, when SHAPETOOLS_WINE_RETRIES names a file, in that file.
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES
out=$(mktemp /tmp/wine-run.XXXXXX) || exec wine "$@"
err=$out.err
status=0
wine "$@" >"$out" 2>"$err" || status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && grep -qE '1359|could not start|failed to start' "$err"; then
  note="wine-run: Wine could not start $1 (status $status: $(head -c 200 "$err" | tr '\n' ' ')); running it again"
  echo "$note" >&2
  [ -n "${SHAPETOOLS_WINE_RETRIES:-}" ] && echo "$note" >>"$SHAPETOOLS_WINE_RETRIES"
  status=0
  wine "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"

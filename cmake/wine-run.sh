#!/bin/sh
# Runs a Windows program under Wine for the cross build's tests.
#
# Wine's debugger is turned off: when it is on, a crashing program may end with
# status 0 instead of its exception code. Wine's own messages, the .NET and HTML
# installers and the desktop-menu helper are turned off as well. Settings already
# in the environment win.
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d}"
export WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"

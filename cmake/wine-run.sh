#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, headless, as tests and CI need it:
#   wine-run.sh --prefix DIR [--trace CHANNELS] -- PROGRAM.exe [ARGS...]
# The Wine prefix DIR is made on first use (serialised with a lock, so that parallel tests
# make it once), a Wine server is started detached from the caller's streams (otherwise it
# keeps the caller's pipes open and a piped run never ends), carriage returns are taken off
# the ends of the program's output lines, on standard output and standard error alike, and the
# program's exit status is passed on.
# A crash must fail: the debugger is disabled, so an access violation ends the program with
# a nonzero status instead of a debugger dump and status 0.
set -uo pipefail

prefix=""
trace=""
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --trace) trace=,$2; shift 2 ;;  # Wine debug channels, e.g. +relay, logged on stderr
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ] || [ $# -lt 1 ]; then
  echo "usage: wine-run.sh --prefix DIR [--trace CHANNELS] -- PROGRAM [ARGS...]" >&2
  exit 2
fi
command -v wine >/dev/null || { echo "wine-run.sh: wine is not installed" >&2; exit 2; }

mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# Prefix creation takes 15-20 s; every other run waits for the one that makes it. A server
# that outlives the last run by 30 s serves the next runs; when this run starts a new one
# (status 0; 2 means one is running), the system processes are started here too, detached,
# since otherwise the first program starts them and they hold its output pipes open until
# the server ends, so that the test runner waits 30 s for every such run.
exec 9>"$prefix.lock"
flock 9
ready=$prefix/.zep-prefix-ready
if [ ! -e "$ready" ]; then
  log=$prefix.log
  {
    wineboot --init && wineserver -w &&
      wine winecfg -v win10 && wineserver -w
  } </dev/null >"$log" 2>&1 || {
    echo "wine-run.sh: making the Wine prefix $prefix failed, see $log" >&2
    exit 2
  }
  touch "$ready"
fi
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wine wineboot </dev/null >/dev/null 2>&1
fi
flock -u 9
exec 9>&-

program=$1
shift
# Standard error goes through a sed of its own, so that it stays apart from standard output.
{ WINEDEBUG=-all$trace wine "$program" "$@" 2>&1 1>&3 3>&- | sed -u 's/\r$//' >&2; } 3>&1 |
  sed -u 's/\r$//'
status=${PIPESTATUS[0]}
exit "$status"

#!/usr/bin/env bash
# The main-thread guard's warning box under Wine: runs SCRIPT in the Windows host with Wine's
# call trace on and checks that the module called the system's MessageBoxA with no owner, the
# warning text, the title "Emergency" and a single OK button, and that the call returned at
# once (-1: there is no display) instead of waiting for a click.
#   message_box_check.sh WINE_RUN PREFIX HOST MODULE SCRIPT EXPECTED
set -uo pipefail
wine_run=$1 prefix=$2 host=$3 module=$4 script=$5 expected=$6
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

"$wine_run" --prefix "$prefix" --trace +relay -- "$host" run --quiet --module "$module" \
  --expect "$expected" "$script" 2>"$trace"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the host failed with status $status"
  exit 1
fi

calls=$(grep -F 'Call user32.MessageBoxA(' "$trace")
returns=$(grep -F 'Ret  user32.MessageBoxA(' "$trace")
want='Call user32.MessageBoxA(00000000,'
want_text='"BUG: SetZEPResult is not threadsafe.\r"'
want_tail='"Emergency",00000000)'
faults=0
if [ "$(printf '%s\n' "$calls" | grep -c .)" -ne 1 ]; then
  echo "expected one MessageBoxA call, got:"; printf '%s\n' "$calls"; faults=1
elif [[ "$calls" != *"$want"*"$want_text"*"$want_tail"* ]]; then
  echo "unexpected MessageBoxA call: $calls"; faults=1
fi
if [[ "$returns" != *"retval=ffffffff"* ]]; then
  echo "MessageBoxA did not return -1 at once: $returns"; faults=1
fi
[ "$faults" -eq 0 ] && echo "$calls" && echo "$returns"
exit "$faults"

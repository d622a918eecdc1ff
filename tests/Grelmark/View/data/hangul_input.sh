#!/bin/bash
# Types Korean into the terminal window through a real input method: an
# X server of its own, a private session bus, ibus with the Hangul engine
# in Hangul mode, and keys from the X server's test extension.
#
# usage: hangul_input.sh KORVID OUT
# The window runs a program that writes the bytes it receives, in hex, to
# OUT/bytes; OUT/preedit.png is the window while a syllable is composed.
# Exit status 77: something this needs is not installed.
set -u
KORVID=$1
OUT=$2
for tool in Xvfb dbus-run-session ibus-daemon ibus gsettings xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing: $tool" >&2; exit 77; }
done

if [ -z "${HANGUL_SESSION_INNER:-}" ]; then
  # Settings and the bus's services live in a home folder of their own.
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvid-hangul.XXXXXX")
  export HOME=$ROOT XDG_CONFIG_HOME=$ROOT/config XDG_CACHE_HOME=$ROOT/cache \
    XDG_DATA_HOME=$ROOT/data XDG_RUNTIME_DIR=$ROOT/run NO_AT_BRIDGE=1
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  HANGUL_SESSION_INNER=1 dbus-run-session -- bash "$0" "$@"
  status=$?
  rm -rf "$ROOT"
  exit $status
fi

PIDS=()
cleanup() { for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; done; }
trap cleanup EXIT

FIFO=$XDG_RUNTIME_DIR/display
mkfifo "$FIFO"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$FIFO" 2>/dev/null &
PIDS+=($!)
read -r -t 10 NUMBER <"$FIFO" || { echo "the X server did not start" >&2; exit 1; }
export DISPLAY=:$NUMBER

gsettings set org.freedesktop.ibus.engine.hangul initial-input-mode hangul 2>/dev/null ||
  { echo "no Hangul engine settings" >&2; exit 77; }
ibus-daemon --replace --cache=refresh --panel=disable --emoji-extension=disable >/dev/null 2>&1 &
IBUS=$!
PIDS+=($IBUS)
for _ in $(seq 100); do
  address=$(ibus address 2>/dev/null)
  [ -n "$address" ] && [ "$address" != "(null)" ] && break
  sleep 0.1
done
for _ in $(seq 50); do ibus engine hangul 2>/dev/null && break; sleep 0.1; done
[ "$(ibus engine 2>/dev/null)" = hangul ] || { echo "the Hangul engine is not available" >&2; exit 77; }

export QT_IM_MODULE=ibus QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
# 한글, a space, then 한 held in composition (the picture) and Control+C.
"$KORVID" --renderer cpu --cols 30 --rows 5 --size 14 --screenshot "$OUT/preedit.png" --screenshot-after 8000 \
  -e sh -c "stty raw -echo; printf 'ready\r\n'; timeout --foreground 20 dd bs=1 count=11 2>/dev/null | od -An -tx1 > '$OUT/bytes'" \
  2>"$OUT/korvid.log" &
KORVID_PID=$!
WINDOW=$(timeout 20 xdotool search --sync --name korvid | head -1)
[ -n "$WINDOW" ] || { echo "no window" >&2; exit 1; }
xdotool windowfocus --sync "$WINDOW" 2>/dev/null
sleep 1.5
xdotool type --delay 150 gksrmf
sleep 0.3
xdotool key space
sleep 0.3
xdotool type --delay 150 gks
sleep 6
xdotool key ctrl+c
wait $KORVID_PID
for c in $(ps -o pid= --ppid "$IBUS"); do PIDS+=($c); done
exit 0

#!/usr/bin/env bash
# The workspace window's speed figures under an X server of their own:
# start-up to the restored window's first prompt (3 projects, 12 panes;
# goal 300 ms), switching tabs (goal 16 ms) and an agent event to a visible
# attention mark (goal 200 ms), each with QPainter and with OpenGL.
#
#   bench/workspace_figures.sh [BUILD_DIR]        (default build/release)
#
# Variables: RUNS (start-up runs, 10), RENDERERS ("cpu gl"), FIGURES
# ("startup bench"), XVFB_DISPLAY (a display number; default: a free one),
# STARTUP_ARGS (more options of workspace_startup, e.g. --screenshot F.png).
# Needs Xvfb and dbus-run-session; the build needs the targets korvid,
# workspace_startup and workspace_bench
# (cmake --build build/release --target workspace_startup workspace_bench).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${RUNS:-10}"
renderers="${RENDERERS:-cpu gl}"
figures="${FIGURES:-startup bench}"

for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "workspace_figures: $tool is missing" >&2; exit 2; }
done

# Xvfb on the given display, or on one it picks and reports itself.
fdfile="$(mktemp)"
if [ -n "${XVFB_DISPLAY:-}" ]; then
  Xvfb ":$XVFB_DISPLAY" -screen 0 1600x1000x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  display=":$XVFB_DISPLAY"
  sleep 1
else
  exec 3>"$fdfile"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 50); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  display=":$(head -n1 "$fdfile")"
fi
rm -f "$fdfile"
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY="$display"
unset WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE
export QT_QPA_PLATFORM=xcb

status=0
for renderer in $renderers; do
  case " $figures " in *" startup "*)
    echo "== start-up, $renderer"
    dbus-run-session -- "$build/bench/workspace_startup" --korvid "$build/korvid/korvid" \
      --runs "$runs" --renderer "$renderer" ${STARTUP_ARGS:-} || status=1
    ;;
  esac
  case " $figures " in *" bench "*)
    echo "== tab switch and agent event, $renderer"
    if [ "$renderer" = cpu ]; then export KORVID_RENDERER=cpu; else unset KORVID_RENDERER; fi
    "$build/bench/workspace_bench" --benchmark_repetitions="${REPETITIONS:-1}" || status=1
    unset KORVID_RENDERER
    ;;
  esac
done
exit $status

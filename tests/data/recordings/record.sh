#!/bin/sh
# Re-records the program recordings replayed by the golden tests:
#
#   tests/data/recordings/record.sh [NAME...]     (NAME: vim less top tmux ls links)
#
# Each program runs at 80 x 24 under `grelmark host --record`, driven by
# keystrokes on its input, and is killed while its screen is up (so the
# recording ends on that screen rather than on the restored shell).  The
# expected screen NAME.screen comes from the reference terminal through
# ../shared/tools/xterm-screen; look at each one before committing it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
tool="${GRELMARK:-$root/build/dev/Grelmark/grelmark}"
screen="${XTERM_SCREEN:-$root/../shared/tools/xterm-screen/xterm-screen}"
src="$here/sources"
export LANG=C.UTF-8

record() {
  name=$1
  shift
  case "$name" in
  vim)
    (sleep 1.5; printf 'jjjdd'; sleep 0.3; printf 'Go\t/* added */\033'; sleep 0.3
     printf ':set hlsearch\r/point\r'; sleep 0.3; printf 'gg'; sleep 0.3; printf '\005\005\005'; sleep 0.3
     printf '5\005'; sleep 0.3; printf '2\031'; sleep 0.3; printf ':echo "done"\r'; sleep 1) |
      (cd "$src" && "$tool" host --record "$here/vim.vt" -- timeout --foreground -s KILL 4 \
        vim -u NONE -N -i NONE -n -c 'syntax on' -c 'set number ruler laststatus=2' sample.c) ;;
  less)
    (sleep 1; printf ' '; sleep 0.3; printf '/kappa\r'; sleep 0.3; printf 'n'; sleep 0.3; printf 'k'
     sleep 0.2; printf 'kk'; sleep 1) |
      (cd "$src" && "$tool" host --record "$here/less.vt" -- timeout --foreground -s KILL 3 less -R notes.txt) ;;
  top)
    sleep 2.5 | "$tool" host --record "$here/top.vt" -- timeout --foreground -s KILL 2.2 \
      sh -c 'exec top -d 1 -p $$' ;;
  tmux)
    sleep 3.5 | "$tool" host --record "$here/tmux.vt" -- "$src/tmux-session.sh" ;;
  ls)
    "$tool" host --record "$here/ls.vt" -- sh -c 'eval "$(dircolors -b)"; ls --color=always -F /usr/share/zoneinfo;
      ls --color=always -l --time-style=+ /usr/share/zoneinfo | head -8' </dev/null ;;
  links)
    # File links from ls, a long URL the terminal wraps, and one that fold
    # breaks with a newline at the right edge.  The link tests read it; it
    # has no expected screen.
    url=https://example.org/releases/2026/notes/terminal-links-that-wrap-over-the-right-edge/index.html?tab=all
    "$tool" host --record "$here/links.vt" -- sh -c "ls --hyperlink=always --color=always -F /usr/share/zoneinfo/Australia;
      printf 'wrapped: %s, see above\\n' '$url'; printf '%s%s\\n' 'folded:' '$url' | fold -w 80" </dev/null
    return ;;
  *) echo "record.sh: unknown recording $name" >&2; exit 2 ;;
  esac
  "$screen" --cols 80 --rows 24 "$here/$name.vt" >"$here/$name.screen"
}

[ $# -gt 0 ] || set -- vim less top tmux ls links
for name in "$@"; do record "$name" || true; done

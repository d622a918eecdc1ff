#!/bin/sh
# Re-records the program recordings replayed by the recording tests:
#
#   tests/data/recordings/record.sh [--state-only] [NAME...]     (no NAME: all of them)
#
# Each program runs at 80 x 24 under `grelmark host --record`, driven by
# keystrokes typed on its input with pauses between them (`keys`), and most
# are killed while their screen is up, so that the recording ends on that
# screen rather than on the restored shell.  The programs are needed only
# here: the tests replay the committed bytes.
#
# Then `grelmark replay --state` writes the expected state NAME.state, and
# the reference terminal's screen for the same bytes (the shared tools'
# xterm-screen) is compared with its text and cursor.  When they agree the
# state is kept; when not, NAME.state.new and the difference are left for a
# person to judge (see README.md).  Comment lines of an existing NAME.state
# are carried over.  Look at the renditions of each new state once.
# --state-only makes the states of the committed recordings again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
tool="${GRELMARK:-$root/build/dev/Grelmark/grelmark}"
# The shared tools sit beside the checkout (or beside its parent for a worktree).
screen="${XTERM_SCREEN:-}"
for dir in "$root/.." "$root/../.."; do
  [ -n "$screen" ] || [ ! -x "$dir/shared/tools/xterm-screen/xterm-screen" ] || screen="$dir/shared/tools/xterm-screen/xterm-screen"
done
src="$here/sources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$work/home" TZ=UTC
# DECCOLM is obeyed only when allowed by a resource.
export XTERM_HOST_XRM="XTerm*c132: true"
mkdir -p "$HOME"

# keys DELAY TEXT [DELAY TEXT...]: after each DELAY (seconds) types TEXT
# (printf %b escapes: \033, \r, \t...); then stays open a moment so that
# the program is killed on its screen rather than by the end of its input.
keys() {
  while [ $# -ge 2 ]; do
    sleep "$1"
    printf '%b' "$2"
    shift 2
  done
  sleep 3
}

# host NAME SECONDS CMD ARGS...: runs CMD under the recording host for at
# most SECONDS, then kills it.
host() {
  name=$1 seconds=$2
  shift 2
  "$tool" host --record "$here/$name.vt" -- timeout --foreground -s KILL "$seconds" "$@" || true
}

record() {
  case "$1" in
  vim)
    keys 1.5 'jjjdd' 0.3 'Go\t/* added */\033' 0.3 ':set hlsearch\r/point\r' 0.3 'gg' 0.3 '\005\005\005' \
      0.3 '5\005' 0.3 '2\031' 0.3 ':echo "done"\r' |
      (cd "$src" && host vim 4 vim -u NONE -N -i NONE -n -c 'syntax on' -c 'set number ruler laststatus=2' sample.c) ;;
  less)
    keys 1 ' ' 0.3 '/kappa\r' 0.3 'n' 0.3 'k' 0.2 'kk' | (cd "$src" && host less 3 less -R notes.txt) ;;
  top)
    sleep 2.5 | host top 2.2 sh -c 'exec top -d 1 -p $$' ;;
  tmux)
    sleep 3.5 | "$tool" host --record "$here/tmux.vt" -- "$src/tmux-session.sh" || true ;;
  ls)
    "$tool" host --record "$here/ls.vt" -- sh -c 'eval "$(dircolors -b)"; ls --color=always -F /usr/share/zoneinfo;
      ls --color=always -l --time-style=+ /usr/share/zoneinfo | head -8' </dev/null ;;
  htop)
    # Only the shell that runs it, so that the list does not show this machine's processes.
    keys 1.5 '\033[B' 0.5 '\033OS' 0.8 '\033' 0.5 't' | host htop 4.5 sh -c 'exec htop -d 100 -p $$' ;;
  nano)
    cp "$src/sample.c" "$work/sample.c"
    keys 1 '\033[B\033[B\033[B\033[B' 0.3 '/* edited in nano */' 0.3 '\027distance\r' 0.3 '\033[C\033[Cbig_' \
      0.3 '\033#' 0.3 '\013' |
      (cd "$work" && host nano 4 nano -m sample.c) ;;
  mc)
    keys 2 '\033[B\033[B\033[B' 0.5 '\t' 0.5 '\033[B\033[B' 0.5 '\033OR' 0.8 '\033[B' |
      host mc 6 mc -u --nosubshell /usr/share/zoneinfo /usr/share/zoneinfo/Europe ;;
  nvim)
    keys 2 '10G' 0.3 'ciwradius\033' 0.3 ':set cursorline\r' 0.3 'vjj' 0.3 '\033' 0.3 ':vsplit\r' |
      (cd "$src" && host nvim 5 nvim -u NONE -i NONE -n --cmd 'set termguicolors' -c 'colorscheme desert' \
        -c 'syntax on' -c 'set number' sample.c) ;;
  bash)
    keys 1 'echo one two three' 0.3 '\001' 0.3 '\033f\033f' 0.3 '\013' 0.3 ' again\r' 0.3 '\033[A' 0.3 '\027\027' \
      0.3 'four\r' 0.3 'ls /usr/share/zoneinfo/A\t\t' 0.5 '\025printf "\\033[1;34mblue\\033[m\\n"\r' \
      0.3 'for i in 1 2 3\r' 0.3 'do echo $i\r' 0.3 'done\r' 0.3 '\033[A' |
      host bash 8 env PS1='\$ ' INPUTRC=/dev/null bash --norc --noprofile -i ;;
  git)
    "$src/git-history.sh" "$work/repo"
    (cd "$work/repo" && "$tool" host --record "$here/git.vt" -- git --no-pager log --graph --color=always \
      --decorate --all --date=short --format='%C(yellow)%h%Creset%C(auto)%d %s %C(green)(%ad)%Creset' \
      </dev/null) ;;
  dialog)
    keys 1 '\033OB' 0.3 ' ' 0.3 '\033OB\033OB' 0.3 ' ' 0.3 '\t' |
      host dialog 3.5 dialog --backtitle 'Recording' --title 'Pick toppings' --checklist \
      'Choose any number of them:' 15 50 6 cheese 'Melted' on olives 'Black or green' off \
      peppers 'Hot ones' off onions 'Red' off basil 'Fresh' on ham 'Smoked' off ;;
  deccolm)
    "$tool" host --record "$here/deccolm.vt" -- "$src/wide-table.sh" </dev/null ;;
  python)
    keys 1 '1 + 1\r' 0.3 'def square(x):\r' 0.3 '    return x * x\r' 0.3 '\r' 0.3 '[square(n) for n in range(12)]\r' \
      0.3 '\033[A\033[D\033[D\b5\r' 0.3 'print("caf\303\251", "\344\270\255\346\226\207")\r' 0.3 'bogus\r' |
      host python 6 env PYTHONSTARTUP= python3 -q ;;
  watch)
    # -d shows what changed since the last refresh in reverse video.
    host watch 3.2 env TZ=UTC watch -d -n 1 'date +%H:%M:%S; seq 1 5; echo "$((($(date +%s) % 3) * 7))"' </dev/null ;;
  man)
    keys 1.5 ' ' 0.5 '/color\r' 0.5 'n' |
      host man 4 env MANWIDTH=80 MANPAGER='less -s' LESS= man ls ;;
  links)
    # File links from ls, a long URL the terminal wraps, and one that fold
    # breaks with a newline at the right edge, for the link tests.
    url=https://example.org/releases/2026/notes/terminal-links-that-wrap-over-the-right-edge/index.html?tab=all
    "$tool" host --record "$here/links.vt" -- sh -c "ls --hyperlink=always --color=always -F /usr/share/zoneinfo/Australia;
      printf 'wrapped: %s, see above\\n' '$url'; printf '%s%s\\n' 'folded:' '$url' | fold -w 80" </dev/null
    ;;
  unicode_mix | string-commands) ;; # hand-made bytes: only the state is made again
  *) echo "record.sh: unknown recording $1" >&2; return 2 ;;
  esac
}

# The state's text and cursor in the reference tool's format.
screen_of_state() {
  awk '/^cursor /{ split($2, a, ","); print "cursor=" a[1] "," a[2]; print "--- screen ---" }
       /^row [0-9]+[^:]*:/{ sub(/^row [0-9]+[^:]*: ?/, ""); print }' "$1"
}

expect() {
  name=$1
  state="$here/$name.state"
  {
    "$tool" replay --state "$here/$name.vt" | head -1
    [ -f "$state" ] && grep '^#' "$state" || true
    "$tool" replay --state "$here/$name.vt" | tail -n +2
  } >"$state.new"
  "$screen" --cols 80 --rows 24 "$here/$name.vt" >"$work/reference"
  screen_of_state "$state.new" >"$work/ours"
  if diff -u "$work/reference" "$work/ours" >"$work/diff"; then
    mv "$state.new" "$state"
    echo "$name: $(wc -c <"$here/$name.vt") bytes, agrees with the reference"
  elif grep -q '^# differs from the reference' "$state.new"; then
    mv "$state.new" "$state"
    echo "$name: differs from the reference as its comment says:"
    cat "$work/diff"
  else
    echo "$name: differs from the reference (left in $name.state.new):"
    cat "$work/diff"
  fi
}

only_state=false
if [ "${1:-}" = --state-only ]; then
  only_state=true
  shift
fi
[ $# -gt 0 ] || set -- vim less top tmux ls htop nano mc nvim bash git dialog deccolm python man watch unicode_mix string-commands links
for name in "$@"; do
  $only_state || record "$name"
  expect "$name"
done

#!/bin/sh
# A small repository with two merged branches and one open one, made with
# fixed names and dates so that its hashes are the same on every machine.
set -eu
repo=$1
mkdir -p "$repo"
cd "$repo"
export GIT_AUTHOR_NAME=Ada GIT_AUTHOR_EMAIL=ada@example.org GIT_COMMITTER_NAME=Ada GIT_COMMITTER_EMAIL=ada@example.org
day=0
commit() {
  day=$((day + 1))
  export GIT_AUTHOR_DATE="2024-03-$(printf %02d $day)T10:00:00Z" GIT_COMMITTER_DATE="2024-03-$(printf %02d $day)T10:00:00Z"
  echo "$1" >>"$2"
  git add "$2"
  git commit -q -m "$1"
}
merge() {
  day=$((day + 1))
  export GIT_AUTHOR_DATE="2024-03-$(printf %02d $day)T10:00:00Z" GIT_COMMITTER_DATE="2024-03-$(printf %02d $day)T10:00:00Z"
  git merge -q --no-ff -m "Merge branch '$1'" "$1"
}
git init -q -b main
git config commit.gpgsign false
commit "Start the notes" notes.txt
commit "Add the parser outline" parser.txt
git checkout -q -b colours
commit "Colours: the sixteen base entries" colours.txt
commit "Colours: the cube and the greys" colours.txt
git checkout -q main
commit "Parser: states for strings" parser.txt
git checkout -q -b wrap
commit "Wrap: remember the wrapped rows" wrap.txt
git checkout -q main
merge colours
commit "Notes: what the colours mean" notes.txt
merge wrap
git checkout -q -b images
commit "Images: a first placement" images.txt
commit "Images: scale to the cell size" images.txt
git checkout -q main
commit "Parser: bound the parameters" parser.txt
git tag v0.1
commit "Notes: next steps" notes.txt

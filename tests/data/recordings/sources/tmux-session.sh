#!/bin/sh
# A tmux session of two panes, one above the other, that print while the
# client is attached (so tmux scrolls each pane with a scrolling region);
# then the server is frozen and client and server are killed, so that the
# recording ends with the session on screen.
sock=korvid-rec-$$
tmux -f /dev/null -L "$sock" new-session -d -x 80 -y 24 \
  'sleep 0.6; for i in $(seq 1 25); do printf "top line %d \033[32mgreen\033[0m\n" $i; done; sleep 30' \; \
  set-option -g status-right 'status' \; \
  split-window -v 'sleep 0.9; printf "\033[44mbottom pane\033[0m\n"; seq 100 130; printf "\033[1mdone\033[0m"; sleep 30' \; \
  select-pane -U
server=$(tmux -L "$sock" display-message -p '#{pid}')
client=$$
(sleep 2; kill -STOP "$server"; kill -KILL "$client"; kill -KILL "$server") &
exec tmux -L "$sock" attach

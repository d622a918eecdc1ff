#!/bin/sh
# A program that changes the terminal's width while it runs: it allows and
# selects 132 columns (DECCOLM, which also clears the screen), prints a table
# wider than 80 columns, and leaves the terminal at 132 columns.
printf 'Before the switch: eighty columns\r\n'
printf '\033[?40h\033[?3h'
printf '\033[1m%-10s %-60s %s\033[m\r\n' zone offset description
for zone in UTC Europe/Paris America/New_York Asia/Tokyo Australia/Sydney; do
  printf '%-10s %-60s %s\r\n' "${zone%%/*}" "$(echo "$zone" | sed 's/./&./g')" \
    "a description long enough to pass the eightieth column of a narrow screen"
done
printf '\033[7m%131s\033[m\r\n' 'right edge of 132'
printf 'after the table'

#!/usr/bin/env bash
# The demo's serial scale behind a pseudo-terminal (the run script starts it under socat): every
# request line gets the weight of weight.txt beside this script, right-aligned in nine characters
# and ended with CR LF, as the device screen's scale element expects.
folder=$(dirname "$0")
while IFS= read -r _; do
  weight=$(tr -d ' \r\n' <"$folder/weight.txt" 2>/dev/null)
  printf '%9s\r\n' "${weight:-0.000}"
done

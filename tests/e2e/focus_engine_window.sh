#!/usr/bin/env bash
# Waits (at most 10 s) for the engine's window on the current X display and
# gives it the keyboard, so that keys sent next reach the game.
for i in $(seq 1 50); do
  xdotool search --name "TOLVEX" windowfocus 2>/dev/null && break
  sleep 0.2
done
sleep 0.5

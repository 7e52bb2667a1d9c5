#!/usr/bin/env bash
# The console in a real X window, checked on the screen:
#   typed         opened with the real backquote key, "help" typed into it;
#   script-error  opened by the engine itself for a startup script with a
#                 syntax error (a run with someone watching goes on).
set -euo pipefail
dist="$1"
mode="${2:-typed}"
here="$(cd "$(dirname "$0")" && pwd)"
home=$(mktemp -d /tmp/tolvex-test-console-XXXXXX)
trap 'rm -rf "$home"' EXIT
if [ "$mode" = typed ]; then
  headless=1
  cp "$(dirname "$0")/fixtures/idle.lua" "$home/game.lua"
  keys='xdotool key grave; sleep 0.2; xdotool type help; xdotool key Return'
else
  headless=0
  printf 'function draw()\n  this is not lua\nend\n' > "$home/game.lua"
  keys=':'
fi
# The panel is grey (0.3 at 40 % over the background), the screen below it
# the background; text makes the panel's left side bright.
cat > "$home/check.sh" <<'CHECK'
#!/usr/bin/env bash
shot="$1"
panel=$(convert "$shot" -crop 200x20+700+150 -format "%[fx:mean]" info:)
below=$(convert "$shot" -crop 200x20+700+600 -format "%[fx:mean]" info:)
text=$(convert "$shot" -crop 150x300+112+84 -format "%[fx:maxima]" info:)
echo "panel=$panel below=$below text=$text"
awk -v p="$panel" -v b="$below" -v t="$text" 'BEGIN { exit !(p > 0.08 && p < 0.2 && b < 0.02 && t > 0.8) }'
CHECK
chmod +x "$home/check.sh"
cat > "$home/session.sh" <<SESSION
cd "$dist"
HOME="$home" TOLVEX_HEADLESS=$headless SDL_VIDEODRIVER=x11 ./tolvex -script "$home/game.lua" > "$home/out.txt" 2>&1 &
engine=\$!
"$here/focus_engine_window.sh"
$keys
# The panel slides open over a few frames: look until it is there (a slow,
# loaded machine takes longer), at most 15 s.
for i in \$(seq 1 30); do
  sleep 0.5
  import -window root "$home/screen.png"
  "$home/check.sh" "$home/screen.png" > "$home/check.txt" && break
done
kill -TERM \$engine
wait \$engine
SESSION
chmod +x "$home/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$home/session.sh"
if [ "$mode" = script-error ]; then
  grep -q "game.lua\"\]:2:" "$home/out.txt" || { echo "error not logged"; cat "$home/out.txt"; exit 1; }
fi
cat "$home/check.txt"
"$home/check.sh" "$home/screen.png" > /dev/null

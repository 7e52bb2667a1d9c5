#!/usr/bin/env bash
# The statistics pages and the console with real keys in an X window:
#   pages    F8 seven times: six pages, then none again. Each page's heading
#            (top left) is compared with tests/golden/stats_heading_N.png
#            (TOLVEX_UPDATE_GOLDEN=1 rewrites them) and differs from the
#            screen without a page.
#   console  typed lines with Tab completion, then "exit"; a second run
#            recalls "exit" from the history with Up and ends by it.
set -euo pipefail
dist="$1"
mode="${2:-pages}"
here="$(cd "$(dirname "$0")" && pwd)"
golden="$(cd "$here/../golden" && pwd)"
home=$(mktemp -d /tmp/tolvex-test-stats-XXXXXX)
trap '[ -n "${TOLVEX_KEEP_TEST_FILES:-}" ] && echo "kept $home" || rm -rf "$home"' EXIT

if [ "$mode" = pages ]; then
  cat > "$home/session.sh" <<SESSION
#!/usr/bin/env bash
set -e
# Waits until the engine's output says \$1 (at most 10 s).
wait_for() {
  for i in \$(seq 1 50); do grep -q "\$1" "$home/out.txt" && return 0; sleep 0.2; done
  echo "never saw: \$1"; tail -20 "$home/out.txt"; return 1
}
cd "$dist"
HOME="$home" TOLVEX_HEADLESS=1 SDL_VIDEODRIVER=x11 ./tolvex -script "$here/fixtures/stats_under_xvfb.lua" > "$home/out.txt" 2>&1 &
engine=\$!
"$here/focus_engine_window.sh"
wait_for "stats page 0"
sleep 0.3
import -window root "$home/page0.png"
for n in 1 2 3 4 5 6 7; do
  xdotool key F8
  expected=\$(( n % 7 ))
  wait_for "stats page \$expected" || { kill -TERM \$engine; exit 1; }
  grep -c "stats page" "$home/out.txt" | grep -qx \$(( n + 1 ))
  sleep 0.3
  import -window root "$home/page\$n.png"
done
kill -TERM \$engine
wait \$engine
SESSION
  chmod +x "$home/session.sh"
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$home/session.sh"
  # The 800 x 600 window sits in the middle of the screen (at 112, 84); the
  # heading's box within it.
  crop="230x26+112+90"
  convert "$home/page0.png" -crop "$crop" +repage "$home/none.png"
  for n in 1 2 3 4 5 6; do
    convert "$home/page$n.png" -crop "$crop" +repage "$home/heading$n.png"
    reference="$golden/stats_heading_$n.png"
    if [ "${TOLVEX_UPDATE_GOLDEN:-}" = 1 ]; then cp "$home/heading$n.png" "$reference"; continue; fi
    off=$(compare -metric AE -fuzz 10% "$home/heading$n.png" "$reference" null: 2>&1 || true)
    blank=$(compare -metric AE -fuzz 10% "$home/heading$n.png" "$home/none.png" null: 2>&1 || true)
    echo "page $n: $off pixels off the reference, $blank off the screen without a page"
    [ "${off%%.*}" -le 30 ] && [ "${blank%%.*}" -ge 100 ] || exit 1
  done
  # The seventh press shows no page again.
  back=$(compare -metric AE -fuzz 10% "$home/page7.png" "$home/page0.png" null: 2>&1 || true)
  echo "after the seventh press: $back pixels off the screen without a page"
  [ "${back%%.*}" -le 2000 ]
else
  run_console() {
    cat > "$home/session.sh" <<SESSION
#!/usr/bin/env bash
cd "$dist"
HOME="$home" TOLVEX_HEADLESS=1 SDL_VIDEODRIVER=x11 IDLE_FRAMES=3000 ./tolvex -script "$here/fixtures/idle.lua" > "$home/out.txt" 2>&1 &
engine=\$!
"$here/focus_engine_window.sh"
$1
for i in \$(seq 1 100); do kill -0 \$engine 2>/dev/null || break; sleep 0.1; done
if kill -0 \$engine 2>/dev/null; then echo "the engine did not end by the console" >> "$home/out.txt"; kill -TERM \$engine; fi
wait \$engine
SESSION
    chmod +x "$home/session.sh"
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$home/session.sh"
  }
  # First run: a typed line, then "exi" completed by Tab to "exit", which
  # must end the run.
  run_console 'xdotool key grave; sleep 0.3; xdotool type "showFps 1"; xdotool key Return; sleep 0.2; xdotool type exi; xdotool key Tab; xdotool key Return'
  grep -q "the engine did not end" "$home/out.txt" && { echo "Tab did not complete exit"; exit 1; }
  # Second run: Up recalls the last line of the first run, which ends it.
  run_console 'xdotool key grave; sleep 0.3; xdotool key Up; xdotool key Return'
  grep -q "the engine did not end" "$home/out.txt" && { echo "Up did not recall exit"; exit 1; }
  history="$home/Documents/My Games/TOLVEX Engine 4.1.2/.shell_history"
  grep -qx "showFps 1" "$history" && grep -qE "^exit ?$" "$history" || { echo "history:"; cat "$history"; exit 1; }
  echo "completion and history across runs work"
fi

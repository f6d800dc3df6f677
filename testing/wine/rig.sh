#!/usr/bin/env bash
# Starts or stops the Wine rig of one build folder: creates the prefix when it is
# missing, starts an Xvfb display and a persistent wineserver, warms Wine up; "stop"
# ends this prefix's wineserver and display only.
#   rig.sh start|stop <wine-run>
set -uo pipefail
action=${1:?start|stop}; wine_run=${2:?wine-run script}
# shellcheck disable=SC1090
source "$wine_run" --env
server=/usr/lib/wine/wineserver
display_file=$WINEPREFIX/.vln-display
xvfb_pid_file=$WINEPREFIX/.vln-xvfb.pid

stop_all() {
  WINEPREFIX=$WINEPREFIX "$server" -k 2>/dev/null
  WINEPREFIX=$WINEPREFIX "$server" -w 2>/dev/null
  if [ -f "$xvfb_pid_file" ]; then
    kill "$(cat "$xvfb_pid_file")" 2>/dev/null
    rm -f "$xvfb_pid_file" "$display_file"
  fi
  return 0
}

case "$action" in
start)
  stop_all
  if [ ! -f "$WINEPREFIX/.vln-ready" ]; then
    rm -rf "$WINEPREFIX"
    echo "rig: creating Wine prefix $WINEPREFIX"
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    "$server" -w
    touch "$WINEPREFIX/.vln-ready"
  fi
  # Window tests need a display before the wineserver starts.
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! > "$xvfb_pid_file"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    echo ":$n" > "$display_file"
    break
  done
  export DISPLAY=$(cat "$display_file" 2>/dev/null)
  "$server" -p </dev/null >/dev/null 2>&1
  # A cold start keeps the caller's pipe open for seconds; pay it once here.
  /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
  # Xvfb has no window manager: Wine draws the window frames itself (so an X window
  # has the size of its Windows window) and gives the X input focus to the foreground
  # window (so xdotool sees which window is in front).
  for value in Decorated Managed; do
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f </dev/null >/dev/null 2>&1
  done
  echo "rig: started (display ${DISPLAY:-none})"
  ;;
stop)
  stop_all
  echo "rig: stopped"
  ;;
*) echo "rig: unknown action $action" >&2; exit 2;;
esac

#!/usr/bin/env bash
# Starts or stops the Wine rig of one build folder: creates the prefix when it is
# missing, starts an Xvfb display, a persistent wineserver, Wine's services and desktop
# process, and a process that holds the prefix's desktop; "stop" ends this prefix's
# wineserver and display only.
#   rig.sh start|stop <wine-run>
#   rig.sh up <wine-run>        start, unless a wineserver serves the prefix already
#   rig.sh serve <wine-run>     the wineserver, services, holder and desktop only (a second
#                               prefix that shares the display of the build's own prefix)
#
# Wine starts its background processes (the wineserver, services.exe and the services it
# starts, and the desktop process explorer.exe) from whichever Windows process needs them
# first, and they inherit that process's standard error. The desktop process stays as
# long as any process uses the desktop: started by a program whose output is read through
# a pipe, while another process uses the desktop, it holds that pipe and the reader waits
# for its end until a time-out. Every path that starts a wineserver for a prefix (this
# rig, the tests' copies of the prefix, the demos) therefore goes through `serve` below:
# it starts all of them with no pipe attached and keeps them running, the wineserver
# persistent, the desktop used by a holder (a command interpreter that reads a FIFO
# nobody writes to), before any other program runs.
set -uo pipefail
action=${1:?start|up|stop|serve}; wine_run=${2:?wine-run script}
# shellcheck disable=SC1090
source "$wine_run" --env
server=/usr/lib/wine/wineserver
display_file=$WINEPREFIX/.vln-display
xvfb_pid_file=$WINEPREFIX/.vln-xvfb.pid
hold_fifo=$WINEPREFIX/.vln-hold
held_file=$WINEPREFIX/.vln-held
wine64=/usr/lib/wine/wine64

stop_all() {
  WINEPREFIX=$WINEPREFIX "$server" -k 2>/dev/null
  WINEPREFIX=$WINEPREFIX "$server" -w 2>/dev/null
  rm -f "$hold_fifo" "$held_file"
  if [ -f "$xvfb_pid_file" ]; then
    kill "$(cat "$xvfb_pid_file")" 2>/dev/null
    rm -f "$xvfb_pid_file"
  fi
  rm -f "$display_file"
  return 0
}

# Whether a wineserver serves the prefix: its socket (in the folder that Debian's Wine
# names in the prefix's file "wineserver") accepts a connection.
server_running() {
  local folder
  folder=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 1
  socat -u OPEN:/dev/null \
    "UNIX-CONNECT:/tmp/$folder/server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")/socket" \
    2>/dev/null
}

# The persistent wineserver, the holder and the desktop; returns once the desktop runs,
# held, with no pipe attached.
serve() {
  "$server" -p </dev/null >/dev/null 2>&1
  rm -f "$hold_fifo" "$held_file"
  mkfifo "$hold_fifo"
  # Opened for reading and writing, the FIFO never reaches its end: cmd waits on it until
  # the wineserver ends it. It uses the desktop from its start, which its first command
  # (written to a file, not a pipe) tells.
  "${VLN_FIXED_LAYOUT[@]}" "$wine64" cmd /k echo held <>"$hold_fifo" >"$held_file" 2>/dev/null &
  local waited=0
  until grep -q held "$held_file" 2>/dev/null; do
    if [ "$waited" -ge 1200 ]; then
      echo "rig: the desktop's holder did not start" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # A program with a window needs the desktop: when no desktop process runs (one started
  # before the holder may have ended with its last user), Wine starts it from this
  # program, whose handles are none; it returns once the desktop is ready.
  "${VLN_FIXED_LAYOUT[@]}" "$wine64" rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
}

if [ "$action" = up ]; then
  if server_running; then
    echo "rig: already running"
    exit 0
  fi
  action=start
fi

case "$action" in
start)
  stop_all
  if [ ! -f "$WINEPREFIX/.vln-ready" ]; then
    rm -rf "$WINEPREFIX"
    echo "rig: creating Wine prefix $WINEPREFIX"
    "${VLN_FIXED_LAYOUT[@]}" "$wine64" wineboot -i </dev/null >/dev/null 2>&1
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
  # Xvfb has no window manager: Wine draws the window frames itself (so an X window
  # has the size of its Windows window) and gives the X input focus to the foreground
  # window (so xdotool sees which window is in front). Set before the desktop starts.
  "$server" -p </dev/null >/dev/null 2>&1
  for value in Decorated Managed; do
    "${VLN_FIXED_LAYOUT[@]}" "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v "$value" /d N /f </dev/null >/dev/null 2>&1
  done
  serve || exit 1
  echo "rig: started (display ${DISPLAY:-none})"
  ;;
serve)
  WINEPREFIX=$WINEPREFIX "$server" -k 2>/dev/null
  WINEPREFIX=$WINEPREFIX "$server" -w 2>/dev/null
  # The display of the build's own prefix, shared.
  if [ "$WINEPREFIX" != "$VLN_BUILD_PREFIX" ] && [ -f "$VLN_BUILD_PREFIX/.vln-display" ]; then
    cp "$VLN_BUILD_PREFIX/.vln-display" "$display_file"
    export DISPLAY=$(cat "$display_file")
  fi
  serve || exit 1
  echo "rig: serving $WINEPREFIX (display ${DISPLAY:-none})"
  ;;
stop)
  stop_all
  echo "rig: stopped"
  ;;
*) echo "rig: unknown action $action" >&2; exit 2;;
esac

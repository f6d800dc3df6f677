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

# bounded SECONDS WHAT COMMAND...: runs the command with no pipe attached, failing with
# a message that names what was waited for when it has not ended within the time.
bounded() {
  local seconds=$1 what=$2 code
  shift 2
  timeout -k 5 "$seconds" "$@" </dev/null >/dev/null 2>&1
  code=$?
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "rig: gave up after $seconds s waiting for $what ($WINEPREFIX)" >&2
    return 1
  fi
  return "$code"
}

# The wineserver of the prefix has ended (after -k, or once its last process ended).
server_ended() {
  WINEPREFIX=$WINEPREFIX bounded 60 "$1" "$server" -w
}

stop_all() {
  WINEPREFIX=$WINEPREFIX "$server" -k 2>/dev/null
  server_ended "the end of the wineserver"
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
  bounded 120 "the start of the desktop process" \
    "${VLN_FIXED_LAYOUT[@]}" "$wine64" rundll32 user32.dll,GetDesktopWindow
}

# Starts an Xvfb display on the first free number from 90 to 140 and records it. Two
# rigs may pick the same free number at once: only the Xvfb that holds the number's lock
# (its own process id in /tmp/.X<n>-lock) and listens on its socket came up; otherwise
# the next number is tried.
start_display() {
  local n pid
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; then
        echo "$pid" > "$xvfb_pid_file"
        echo ":$n" > "$display_file"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "rig: no Xvfb display came up on the numbers 90 to 140" >&2
  return 1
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
    bounded 600 "the creation of the prefix (wineboot)" \
      "${VLN_FIXED_LAYOUT[@]}" "$wine64" wineboot -i || exit 1
    server_ended "the end of the wineserver after wineboot" || exit 1
    touch "$WINEPREFIX/.vln-ready"
  fi
  # Window tests need a display before the wineserver starts.
  start_display || { stop_all; exit 1; }
  export DISPLAY=$(cat "$display_file")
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
  server_ended "the end of the previous wineserver" || exit 1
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

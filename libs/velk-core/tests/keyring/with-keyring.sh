#!/usr/bin/env bash
# Runs a command against a throw-away gnome-keyring on a private session bus,
# with HOME and the XDG directories in a temporary directory. The keyring
# daemon is stopped before the bus ends.
set -euo pipefail

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

inner() {
  # --unlock creates the login collection unlocked, so nothing prompts.
  printf 'throwaway' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  local daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
  local owned=""
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      owned=yes
      break
    fi
    sleep 0.1
  done
  if [ -z "$owned" ]; then
    echo "with-keyring: the keyring daemon did not start" >&2
    return 1
  fi
  "$@"
}
export -f inner
exec dbus-run-session -- bash -c 'inner "$@"' inner "$@"

#!/bin/sh
# Runs a command as a client of a headless sway of its own: sway as an unprivileged user (it refuses to
# run as root) with its config and socket in a runtime directory of its own, the command as the
# caller, connected through the socket's absolute path. sway ends with the command.
set -eu

# In /tmp, not under TMPDIR or the build tree: sway's user must reach it, and nothing else of ours.
runtime=$(mktemp -d /tmp/ua-inflect-sway.XXXXXX)
client_runtime=$(mktemp -d /tmp/ua-inflect-client.XXXXXX)
sway_pid=
finish() {
    status=$?
    if [ -n "$sway_pid" ]; then
        kill "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ] && [ -f "$runtime/sway.log" ]; then
        echo "--- sway's log ---" >&2
        tail -n 40 "$runtime/sway.log" >&2
    fi
    rm -rf "$runtime" "$client_runtime"
    exit "$status"
}
trap finish EXIT INT TERM

cat >"$runtime/config" <<'CONFIG'
output * resolution 1280x1024
xwayland disable
default_border none
focus_on_window_activation focus
CONFIG
chmod 0700 "$runtime"
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$runtime"
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
else
    as_user=
fi

# Started from its runtime directory: the caller's directory (a build tree) may be closed to sway's user.
cd "$runtime"
# shellcheck disable=SC2086 # as_user is a command and its arguments, or nothing
env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    $as_user sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
sway_pid=$!

socket=
tries=0
while [ -z "$socket" ]; do
    for candidate in "$runtime"/wayland-[0-9]*; do
        case "$candidate" in *.lock) continue ;; esac
        [ -S "$candidate" ] && socket=$candidate
    done
    [ -n "$socket" ] && break
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$sway_pid" 2>/dev/null; then
        echo "sway did not start" >&2
        exit 1
    fi
    sleep 0.1
done

cd "$OLDPWD"
chmod 0700 "$client_runtime"
env XDG_RUNTIME_DIR="$client_runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    SWAYSOCK="$(ls "$runtime"/sway-ipc.*.sock 2>/dev/null | head -n 1)" "$@"

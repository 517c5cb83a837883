# Sourced by the Windows scripts: one headless Wine session in a fresh prefix inside a temporary
# folder, kept alive for the whole run and always ended by the caller's exit trap.
#
#   wine_session_start      creates the folder, the prefix and the session (sets WINE_RUN_DIR)
#   wine_session_end        ends the session and removes the folder (safe to call twice)

wine_session_start() {
  WINE_RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/varno-wine.XXXXXX")
  export WINEPREFIX="$WINE_RUN_DIR/prefix"
  # Wine puts its socket folder under TMPDIR: inside the run folder, nothing outlives the run.
  export TMPDIR="$WINE_RUN_DIR/tmp"
  export XDG_DATA_HOME="$WINE_RUN_DIR/data"
  export XDG_CONFIG_HOME="$WINE_RUN_DIR/config"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  mkdir -p "$WINEPREFIX" "$TMPDIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
  # The server must outlive each program so that every start costs milliseconds, not seconds.
  wineserver -p >>"$WINE_RUN_DIR/wineserver.log" 2>&1
  # Wine's background processes keep the standard streams of the program that started the
  # session open: start it from one whose streams lead nowhere, so no pipe of ours hangs.
  wine wineboot -i </dev/null >>"$WINE_RUN_DIR/wineserver.log" 2>&1
  wine cmd /c exit </dev/null >>"$WINE_RUN_DIR/wineserver.log" 2>&1
  # Wine maps the kernel console /dev/ttyS0 to COM1: no test may ever open it.
  rm -f "$WINEPREFIX/dosdevices/com1"
}

# Ends the session and waits for it, then removes everything the run made.
wine_session_end() {
  [[ -n "${WINE_RUN_DIR:-}" && -d "$WINE_RUN_DIR" ]] || return 0
  if [[ -d "$WINEPREFIX" ]]; then
    wineserver -k >>"$WINE_RUN_DIR/wineserver.log" 2>&1 || true
    wineserver -w >>"$WINE_RUN_DIR/wineserver.log" 2>&1 || true
  fi
  rm -rf "$WINE_RUN_DIR"
  WINE_RUN_DIR=
}

# Restarts the session, which rereads the port list (HKLM\Software\Wine\Ports) only when it starts.
wine_session_restart() {
  wineserver -k >>"$WINE_RUN_DIR/wineserver.log" 2>&1 || true
  wineserver -w >>"$WINE_RUN_DIR/wineserver.log" 2>&1 || true
  wineserver -p >>"$WINE_RUN_DIR/wineserver.log" 2>&1
  wine cmd /c exit </dev/null >>"$WINE_RUN_DIR/wineserver.log" 2>&1
  rm -f "$WINEPREFIX/dosdevices/com1"
}

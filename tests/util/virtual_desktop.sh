# Sourced by the on-screen test scripts: a virtual X display (Xvfb) with a
# window manager (openbox) in a scratch folder, all ended with the script.
#   open_virtual_desktop NAME TOOL...   checks the tools, makes $run, sets the end
#   start_virtual_desktop [Xvfb arguments]
# exports DISPLAY once openbox runs; extra_pids lists more processes to end.
x_pid= wm_pid= extra_pids=()
stop_virtual_desktop() {
  local pid
  for pid in "${extra_pids[@]}" "$wm_pid" "$x_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  return 0
}
open_virtual_desktop() {
  local name=$1 tool
  shift
  for tool in Xvfb openbox "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
  run=$(mktemp -d "/tmp/qb_${name}_XXXXXX")
  trap 'stop_virtual_desktop; rm -rf "$run"' EXIT
}
start_virtual_desktop() {
  Xvfb -displayfd 5 -screen 0 800x600x24 -dpi 96 "$@" -nolisten tcp 5>"$run/display" >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
  [ -s "$run/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$run/display")"
  openbox --sm-disable --startup "touch $run/wm" >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do [ -e "$run/wm" ] && break; sleep 0.1; done
  [ -e "$run/wm" ] || { echo "openbox did not start" >&2; return 1; }
}

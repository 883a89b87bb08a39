#!/usr/bin/env bash
# The Linux package end to end, on this machine, without touching it:
#   1. builds the package (scripts/build-deb.sh) and runs lintian on it: no
#      error and no warning (none is overridden; informational tags are
#      shown and allowed);
#   2. in a throw-away root — a mount namespace where /usr, /etc and /var are
#      overlays whose changes live in memory and /home is empty — installs it
#      with dpkg -i, creates a shop user, starts the installed program the way
#      the session's autostart entry does, as that user, with a simulated
#      scale on a pseudo-terminal of the group dialout and the deployment
#      file in /etc/quembabalanca (root:dialout 0640): first without the
#      group (the log must say so, for the port and for the file), then with
#      it (a weight over HTTP, the file read);
#   3. removes it with dpkg -r and checks that no file is left behind outside
#      the user's own settings and logs, then purges it: the deployment file
#      goes too.
# A copy of the package already installed on this machine is purged first,
# inside the throw-away root only, so the test starts from a machine without
# it and the machine keeps its own.
# Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
PKG=quembabalanca
SHOP_USER=loja

if [[ "${1:-}" != "--inside" ]]; then
  t0=$SECONDS
  DEB="$(./scripts/build-deb.sh | tail -n 1)"
  t1=$SECONDS
  echo "== lintian $(basename "$DEB")"
  lintian --fail-on error,warning --display-info "$DEB"
  t2=$SECONDS
  [[ "$(id -u)" -eq 0 ]] || { echo "test-deb.sh: the throw-away root needs root (unshare)" >&2; exit 1; }
  unshare -mnpf --mount-proc "$0" --inside "$DEB" "${QB_DEB_BUILD_DIR:-$ROOT/build-deb/release}/bin/scale_simulator"
  t3=$SECONDS
  echo "== package stage: build $((t1 - t0)) s, lintian $((t2 - t1)) s, install/run/remove $((t3 - t2)) s"
  exit 0
fi

# ---- inside the namespace ----------------------------------------------------
DEB="$2"
SIM="$3"
# shellcheck source=run-demo.sh
. "$ROOT/scripts/run-demo.sh"

mount --make-rprivate /
SCRATCH="$(mktemp -d /tmp/qb-deb-root-XXXXXX)"
mount -t tmpfs tmpfs "$SCRATCH"
for d in usr etc var; do
  mkdir -p "$SCRATCH/$d/upper" "$SCRATCH/$d/work"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$SCRATCH/$d/upper,workdir=$SCRATCH/$d/work" "/$d"
done
mount -t tmpfs tmpfs /home
mount -t tmpfs tmpfs /dev/shm
ip link set lo up

SIM_PID=""
cleanup() {
  qb_stop_program
  if [[ -n "$SIM_PID" ]]; then exec {SIM[1]}>&-; wait "$SIM_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Every file and link that a package could leave behind (the package
# database and the logs of dpkg itself are allowed to change).
tree_listing() {
  find /usr /etc /opt /srv /var -xdev \( -path /var/lib/dpkg -o -path /var/log -o -path /var/cache \
    -o -path /var/tmp \) -prune -o ! -type d -print 2>/dev/null | sort
}

if dpkg-query -W -f='${Status}' "$PKG" 2>/dev/null | grep -q "ok installed\|config-files"; then
  echo "== purging the copy installed on this machine (inside the throw-away root)"
  dpkg --purge "$PKG" >"$SCRATCH/dpkg-purge-host.log" 2>&1 || { cat "$SCRATCH/dpkg-purge-host.log"; exit 1; }
fi

useradd --create-home --home-dir "/home/$SHOP_USER" --shell /bin/sh "$SHOP_USER"
HOME_DIR="/home/$SHOP_USER"
# The vendor's deployment file as the technician puts it: it holds the API
# token, so only the group dialout may read it.
DEPLOY=/etc/quembabalanca/quembaBalanca.deploy
install -d -m 0755 /etc/quembabalanca
install -o root -g dialout -m 0640 "$ROOT/deploy/quembaBalanca.deploy.example" "$DEPLOY"
tree_listing >"$SCRATCH/before"

echo "== dpkg -i $(basename "$DEB")"
dpkg -i "$DEB" >"$SCRATCH/dpkg-i.log" 2>&1 || { cat "$SCRATCH/dpkg-i.log"; exit 1; }
VERSION="$(dpkg-query -W -f='${Version}' "$PKG")"
[[ "$(readlink -f /usr/bin/$PKG)" == "/usr/lib/$PKG/QuembaBalanca" ]] || { echo "no /usr/bin/$PKG" >&2; exit 1; }
grep -qx 'MimeType=x-scheme-handler/quembabalanca;' "/usr/share/applications/$PKG.desktop"
AUTOSTART="/etc/xdg/autostart/$PKG.desktop"
# The command as a session starts it: field codes such as %u dropped.
EXEC="$(sed -n 's/^Exec=//p' "$AUTOSTART" | sed 's/ %[fFuUdDnNickvm]//g')"
[[ -n "$EXEC" ]] || { echo "no Exec line in $AUTOSTART" >&2; exit 1; }
echo "   autostart runs: $EXEC"

# The scale on a pseudo-terminal that looks like a USB adapter: group dialout.
coproc SIM { exec "$SIM" --model Filizola --weight 2.345 2>/dev/null; }
SIM_PID=$!
read -r -t 10 PTY <&"${SIM[0]}"
chgrp dialout "$PTY"
chmod 0660 "$PTY"

CONF_DIR="$HOME_DIR/.config/QuembaBalanca"
LOG_DIR="$HOME_DIR/.local/state/QuembaBalanca/Logs"
install -d -o "$SHOP_USER" -g "$SHOP_USER" "$HOME_DIR/.config" "$CONF_DIR"
qb_write_settings "$CONF_DIR" Filizola "$PTY" 3
sed -i 's/^IdStore=0/IdStore=1234/' "$CONF_DIR/quembaBalanca.conf"  # a store: the version check runs
chown "$SHOP_USER:" "$CONF_DIR/quembaBalanca.conf"

# As the session would start it: the autostart entry's command, the user's
# own groups and a plain environment.
# Its argument quembaBalanca:LXU= ("-u") makes it check for a new version
# (no network here: the check fails), which reads the deployment file.
start_as_shop_user() {
  (cd "$HOME_DIR" && exec setpriv --reuid="$SHOP_USER" --regid="$SHOP_USER" --init-groups \
    env -i HOME="$HOME_DIR" USER="$SHOP_USER" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    sh -c "exec $EXEC quembaBalanca:LXU=" >"$SCRATCH/program.out" 2>&1) &
  QB_PROGRAM_PID=$!
  for _ in $(seq 1 150); do
    if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:7473/pronto"; then return 0; fi
    kill -0 "$QB_PROGRAM_PID" 2>/dev/null || { echo "the program ended early:" >&2; cat "$SCRATCH/program.out" >&2; exit 1; }
    sleep 0.2
  done
  echo "the program did not open port 7473" >&2
  exit 1
}

log_text() { cat "$LOG_DIR"/Log_*.txt 2>/dev/null; }
expect_log() {
  log_text | grep -qF -- "$1" || { echo "not in the log: $1" >&2; log_text >&2; exit 1; }
}

echo "== the shop user outside the group dialout"
start_as_shop_user
answer="$(curl -s --max-time 15 http://127.0.0.1:7473/request-weight)"
echo "   $answer"
[[ "$answer" == '{"peso":"-9"}' ]] || { echo "expected -9, got: $answer" >&2; exit 1; }
expect_log "O usuário $SHOP_USER não tem acesso à porta $PTY: adicione-o ao grupo dialout"
expect_log "Pasta do programa sem permissão de escrita (/usr/lib/$PKG/): configurações em $CONF_DIR/, logs em $LOG_DIR/"
expect_log "Configuração de implantação ignorada: $DEPLOY: Permission denied"
qb_stop_program

echo "== the shop user in the group dialout"
usermod -a -G dialout "$SHOP_USER"
start_as_shop_user
answer="$(curl -s --max-time 15 http://127.0.0.1:7473/request-weight)"
echo "   $answer"
[[ "$answer" == '{"peso":"2.345"}' || "$answer" == '{"peso":"2,345"}' ]] || { echo "no weight: $answer" >&2; exit 1; }
expect_log "QuembaBalanca Iniciado - Versão: $VERSION."
# The version check ran again and read the deployment file this time: the
# refusal of the first run is the only one.
[[ "$(log_text | grep -c "Verificando atualizações ...")" -eq 2 ]] ||
  { echo "the version check did not run twice" >&2; log_text >&2; exit 1; }
[[ "$(log_text | grep -c "Configuração de implantação ignorada")" -eq 1 ]] ||
  { echo "the deployment file was refused to a member of dialout" >&2; log_text >&2; exit 1; }
qb_stop_program

echo "== dpkg -r $PKG"
dpkg -r "$PKG" >"$SCRATCH/dpkg-r.log" 2>&1 || { cat "$SCRATCH/dpkg-r.log"; exit 1; }
tree_listing >"$SCRATCH/after"
if ! diff "$SCRATCH/before" "$SCRATCH/after"; then
  echo "dpkg -r left files behind (lines with >) or removed others (<)" >&2
  exit 1
fi
echo "== dpkg --purge $PKG"
dpkg --purge "$PKG" >"$SCRATCH/dpkg-purge.log" 2>&1 || { cat "$SCRATCH/dpkg-purge.log"; exit 1; }
[[ ! -e "$DEPLOY" && ! -e "$(dirname "$DEPLOY")" ]] ||
  { echo "dpkg --purge left the deployment file behind" >&2; exit 1; }
echo "   left in the user's home:"
(cd "$HOME_DIR" && find .config/QuembaBalanca .local/state/QuembaBalanca -type f | sed 's/^/     /')
echo "== package installed, ran and removed cleanly"

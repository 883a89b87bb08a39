#!/usr/bin/env bash
# Pictures of the main window for the README: both tabs (advanced panel
# open), the tray menu and a message box, taken under Xvfb with trayer as the
# notification area. Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
program="$build/bin/QuembaBalanca"
out="$here/docs/screenshots"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }
mkdir -p "$out"

# the program keeps its settings and logs beside itself: use a scratch copy
work="$(mktemp -d /tmp/qbXXXX)"
trap 'kill "${tray_pid:-}" "${xvfb_pid:-}" "${sim_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$program" "$work/QuembaBalanca"
# a scale on a pseudo-terminal, so the status tab shows a connected scale
# (its input stays open through descriptor 5; closing it ends the simulator)
mkfifo "$work/sim_in"
"$build/bin/scale_simulator" --model Filizola --weight 1.234 --link "$work/balanca" < "$work/sim_in" > /dev/null 2>&1 &
sim_pid=$!
exec 5> "$work/sim_in"
for _ in $(seq 50); do [ -e "$work/balanca" ] && break; sleep 0.1; done
cat > "$work/quembaBalanca.conf" <<CONF
[Config]
IdStore=1234
GravaLogsExecucao=1
DataUltimaAtualizacao=$(date '+%d/%m/%Y %H:%M:%S')
[Balanca]
ModeloBalanca=Filizola
HandShakeBalanca=Nenhum
ParityBalanca=none
StopBitsBalanca=s1
DataBitsBalanca=8
BaudRateBalanca=9600
PortaSerialBalanca=$work/balanca
TimeOutBalanca=6
CONF

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 800x600x24 -dpi 96 -nolisten tcp &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 28 --transparent false --tint 0xdddddd &
tray_pid=$!
sleep 1

QT_QPA_PLATFORM=xcb QB_SCREENSHOT_DIR="$out" LANG=pt_BR.UTF-8 timeout 60 "$work/QuembaBalanca"

# The same tour once more with a port that is not there (an adapter pulled
# out): the start's activation fails, the lamp is red and the toolbar offers
# "Ativar". Only its status tab is kept.
sed -i "s|^PortaSerialBalanca=.*|PortaSerialBalanca=$work/adaptador_ausente|" "$work/quembaBalanca.conf"
mkdir -p "$work/falha"
QT_QPA_PLATFORM=xcb QB_SCREENSHOT_DIR="$work/falha" LANG=pt_BR.UTF-8 timeout 60 "$work/QuembaBalanca"
cp "$work/falha/janela_informacoes.png" "$out/janela_porta_ausente.png"
ls -l "$out"

#!/usr/bin/env bash
# Builds the Linux package build-deb/quembabalanca_<version>_amd64.deb from a
# Release build of the program (build-deb/release/, Debian's hardening flags).
#
#   scripts/build-deb.sh
#
# QB_DEB_BUILD_DIR=<build folder> packages the program already built there
# (any build type) instead, to try the packaging without a Release build.
#
# The program goes to /usr/lib/quembabalanca/ with the command
# /usr/bin/quembabalanca pointing at it (Debian keeps /opt for software that
# its packages do not manage), a menu entry that also opens "quembaBalanca:"
# addresses, a start with every graphical session (/etc/xdg/autostart/), the
# icon in the hicolor theme and a manual page. The dependencies come from
# dpkg-shlibdeps. No service and no maintainer scripts: the program runs as
# the user of the session, with its settings and logs in that user's own
# folders (~/.config/QuembaBalanca, ~/.local/state/QuembaBalanca/Logs). One
# maintainer script: a purge also deletes the deployment file that the
# technician put in /etc/quembabalanca (it holds the API token).
#
# Installs what it needs first (scripts/install-deps.sh), so it works alone
# on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
./scripts/install-deps.sh
OUT="$ROOT/build-deb"
BUILD="${QB_DEB_BUILD_DIR:-$OUT/release}"
PKG=quembabalanca
ARCH="$(dpkg --print-architecture)"

# --- the program ------------------------------------------------------------
if [[ -z "${QB_DEB_BUILD_DIR:-}" ]]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  CXXFLAGS="$CXXFLAGS" CFLAGS="$CFLAGS" LDFLAGS="$LDFLAGS" \
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQB_BUILD_TESTS=OFF -DQB_BUILD_BENCH=OFF \
    -DQB_TEST_TRUST=OFF >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target QuembaBalanca scale_simulator
fi

VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
[[ -n "$VERSION" ]] || { echo "no project version in $BUILD/CMakeCache.txt" >&2; exit 1; }

# --- the package tree -------------------------------------------------------
STAGE="$OUT/stage"
rm -rf "$STAGE"
mkdir -p "$STAGE/DEBIAN"
install -D -m 0755 "$BUILD/bin/QuembaBalanca" "$STAGE/usr/lib/$PKG/QuembaBalanca"
# Symbols and debugging sections go; the version note is an allocated section
# and stays (the program reads its own version from it).
strip --strip-unneeded --remove-section=.comment "$STAGE/usr/lib/$PKG/QuembaBalanca"
mkdir -p "$STAGE/usr/bin"
ln -s "../lib/$PKG/QuembaBalanca" "$STAGE/usr/bin/$PKG"

install -D -m 0644 packaging/linux/quembabalanca.desktop "$STAGE/usr/share/applications/$PKG.desktop"
# The session's autostart entry is the menu entry itself, by a link: a link
# is no configuration file, so dpkg -r removes it with the program (a file
# under /etc would stay until a purge and start a missing program).
mkdir -p "$STAGE/etc/xdg/autostart"
ln -s "/usr/share/applications/$PKG.desktop" "$STAGE/etc/xdg/autostart/$PKG.desktop"
# The icons of the Windows program, one file per size.
ICONS="$OUT/icons"
rm -rf "$ICONS" && mkdir -p "$ICONS"
convert src/program/win32/QuembaBalanca.ico "$ICONS/icon.png"
for f in "$ICONS"/icon*.png; do
  size="$(identify -format '%w' "$f")"
  install -D -m 0644 "$f" "$STAGE/usr/share/icons/hicolor/${size}x${size}/apps/$PKG.png"
done
install -D -m 0644 packaging/linux/quembabalanca.1 "$STAGE/usr/share/man/man1/$PKG.1"
gzip -9n "$STAGE/usr/share/man/man1/$PKG.1"
install -D -m 0644 packaging/linux/copyright "$STAGE/usr/share/doc/$PKG/copyright"
install -D -m 0644 deploy/quembaBalanca.deploy.example "$STAGE/usr/share/doc/$PKG/examples/quembaBalanca.deploy.example"
# The technician's guide and the protocol table it points to (the pictures
# stay in the source tree; the text reads on its own).
for doc in guia-tecnico.md protocols.md; do
  if [[ -f "docs/$doc" ]]; then gzip -9nc "docs/$doc" >"$STAGE/usr/share/doc/$PKG/$doc.gz"; fi
done
sed "s/@VERSION@/$VERSION/; s/@DATE@/$(date -R -d "@$(git log -1 --format=%ct 2>/dev/null || date +%s)")/" \
  packaging/linux/changelog >"$OUT/changelog"
gzip -9nc "$OUT/changelog" >"$STAGE/usr/share/doc/$PKG/changelog.gz"

# --- control file: dependencies from the libraries the program links ---------
SHLIBS="$OUT/shlibs"
rm -rf "$SHLIBS" && mkdir -p "$SHLIBS/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PKG" "$PKG" >"$SHLIBS/debian/control"
DEPENDS="$(cd "$SHLIBS" && dpkg-shlibdeps -O -e"$STAGE/usr/lib/$PKG/QuembaBalanca" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
[[ -n "$DEPENDS" ]] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
SIZE="$(du -k -s --exclude=DEBIAN "$STAGE" | cut -f1)"
sed -e "s/@VERSION@/$VERSION/" -e "s/@ARCH@/$ARCH/" -e "s/@DEPENDS@/$DEPENDS/" -e "s/@SIZE@/$SIZE/" \
  packaging/linux/control >"$STAGE/DEBIAN/control"
(cd "$STAGE" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$STAGE/DEBIAN/md5sums"
install -m 0755 packaging/linux/postrm "$STAGE/DEBIAN/postrm"
chmod 0644 "$STAGE/DEBIAN/control" "$STAGE/DEBIAN/md5sums"

DEB="$OUT/${PKG}_${VERSION}_${ARCH}.deb"
find "$STAGE" -type d -exec chmod 0755 {} +
dpkg-deb --root-owner-group -Zxz --build "$STAGE" "$DEB" >/dev/null
echo "$DEB"

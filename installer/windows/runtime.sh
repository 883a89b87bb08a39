# What QuembaBalanca.exe needs beside itself on Windows: Qt's DLLs and
# plug-ins and the MinGW runtime DLLs (the program and Qt share one C++
# runtime). Sourced by the build and installer scripts.
QB_MINGW_TRIPLE=x86_64-w64-mingw32
QB_RUNTIME_QT_DLLS=(Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll)
QB_RUNTIME_QT_PLUGINS=(platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll)
QB_RUNTIME_MINGW_DLLS=(
  "/usr/lib/gcc/$QB_MINGW_TRIPLE/12-posix/libstdc++-6.dll"
  "/usr/lib/gcc/$QB_MINGW_TRIPLE/12-posix/libgcc_s_seh-1.dll"
  "/usr/$QB_MINGW_TRIPLE/lib/libwinpthread-1.dll"
)

# copy_runtime QT_PREFIX FOLDER [more Qt DLLs]
# ship SOURCE DEST_FILE: copies a runtime file when the copy is missing or
# older, and strips the copy. Debian's MinGW runtime carries its debugging
# sections and Qt its symbol tables (libstdc++ alone is 23 MB with them);
# what a DLL exports is in its export table, which stays.
ship() {
  [ "$2" -nt "$1" ] && return 0
  cp "$1" "$2"
  "$QB_MINGW_TRIPLE-strip" --strip-unneeded "$2"
}

copy_runtime() {
  local qt=$1 dest=$2 item
  shift 2
  mkdir -p "$dest/platforms" "$dest/styles"
  for item in "${QB_RUNTIME_QT_DLLS[@]}" "$@"; do ship "$qt/bin/$item" "$dest/$item"; done
  for item in "${QB_RUNTIME_QT_PLUGINS[@]}"; do ship "$qt/plugins/$item" "$dest/$item"; done
  for item in "${QB_RUNTIME_MINGW_DLLS[@]}"; do ship "$item" "$dest/${item##*/}"; done
}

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
copy_runtime() {
  local qt=$1 dest=$2 item
  shift 2
  mkdir -p "$dest/platforms" "$dest/styles"
  for item in "${QB_RUNTIME_QT_DLLS[@]}" "$@"; do cp -u "$qt/bin/$item" "$dest/"; done
  for item in "${QB_RUNTIME_QT_PLUGINS[@]}"; do cp -u "$qt/plugins/$item" "$dest/$item"; done
  for item in "${QB_RUNTIME_MINGW_DLLS[@]}"; do cp -u "$item" "$dest/"; done
  # Debian's MinGW runtime carries its debugging sections and Qt its symbol
  # tables (libstdc++ alone is 23 MB with them): the copies shipped lose
  # both; what a DLL exports is in its export table, which stays.
  for item in "${QB_RUNTIME_QT_DLLS[@]}" "$@" "${QB_RUNTIME_QT_PLUGINS[@]}" "${QB_RUNTIME_MINGW_DLLS[@]##*/}"; do
    "$QB_MINGW_TRIPLE-strip" --strip-unneeded "$dest/$item"
  done
}

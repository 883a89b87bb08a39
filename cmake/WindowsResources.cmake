# Windows resources: the version resource every Windows executable of the
# project carries, and the program's icon and application manifest.
set(QB_WIN32_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/program/win32)
get_filename_component(QB_WIN32_RESOURCE_DIR ${QB_WIN32_RESOURCE_DIR} ABSOLUTE)

# Version resource made from the project version (major.minor.patch.0).
function(qb_add_version_resource target name description)
  set(QB_RC_NAME ${name})
  set(QB_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QB_WIN32_RESOURCE_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Version, icon and manifest of the program.
function(qb_add_program_resources target)
  qb_add_version_resource(${target} ${QB_EXE_NAME} "QuembaBalanca - balanca do PDV web")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${QB_EXE_NAME}.manifest)
  configure_file(${QB_WIN32_RESOURCE_DIR}/QuembaBalanca.manifest.in ${manifest} @ONLY)
  set(QB_ICON_FILE ${QB_WIN32_RESOURCE_DIR}/QuembaBalanca.ico)
  if(MSVC)
    # The MSVC linker embeds a .manifest source itself; a second one in the
    # .rc would clash with it.
    set(QB_MANIFEST_RESOURCE "")
    target_sources(${target} PRIVATE ${manifest})
  else()
    set(QB_MANIFEST_RESOURCE "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_program.rc)
  configure_file(${QB_WIN32_RESOURCE_DIR}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

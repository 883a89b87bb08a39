# Windows resources: the version resource every Windows executable of the
# project carries, and the program's icon and application manifest.
set(QB_WIN32_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/program/win32)
get_filename_component(QB_WIN32_RESOURCE_DIR ${QB_WIN32_RESOURCE_DIR} ABSOLUTE)

# Version resource made from the project version (major.minor.patch.0), or
# from the version given as a fourth argument (test builds of a later version).
macro(qb_use_resource_version)
  if(${ARGC} GREATER 0 AND NOT "${ARGV0}" STREQUAL "")
    string(REPLACE "." ";" _qb_parts ${ARGV0})
    list(GET _qb_parts 0 PROJECT_VERSION_MAJOR)
    list(GET _qb_parts 1 PROJECT_VERSION_MINOR)
    list(GET _qb_parts 2 PROJECT_VERSION_PATCH)
  endif()
endmacro()

function(qb_add_version_resource target name description)
  qb_use_resource_version(${ARGV3})
  set(QB_RC_NAME ${name})
  set(QB_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${QB_WIN32_RESOURCE_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Version, icon and manifest of the program; an optional second argument
# gives another version than the project's.
function(qb_add_program_resources target)
  qb_use_resource_version(${ARGV1})
  qb_add_version_resource(${target} ${QB_EXE_NAME} "QuembaBalanca - balanca do PDV web" "${ARGV1}")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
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

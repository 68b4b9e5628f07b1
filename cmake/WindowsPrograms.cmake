# The Windows programs: Quorvane.scr (a screen saver is a window program
# named .scr; the Screen Saver settings show its FileDescription) and
# QuorvaneWindow.exe, linked as window programs (no console) and statically,
# each with the run time's manifest, its version information and the icon.
enable_language(RC)

function(quorvane_windows_program target file_name description)
  set(QUORVANE_PROGRAM ${target})
  set(QUORVANE_FILE_NAME ${file_name})
  set(QUORVANE_DESCRIPTION ${description})
  set(QUORVANE_ICON ${CMAKE_SOURCE_DIR}/desktop/quorvane.ico)
  set(QUORVANE_MANIFEST ${CMAKE_SOURCE_DIR}/platform/win32/Program.manifest)
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/platform/win32/Program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the icon and the manifest: a change of either rebuilds.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QUORVANE_ICON};${QUORVANE_MANIFEST}")
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
endfunction()

quorvane_windows_program(Quorvane Quorvane.scr "Quorvane")
set_target_properties(Quorvane PROPERTIES SUFFIX ".scr")
quorvane_windows_program(QuorvaneWindow QuorvaneWindow.exe "Quorvane credits window")

# The bare Win32 GDI client the Windows figures measure the saver against:
# the saver's scene without the forms run time (scripts/wine-figures.sh).
add_executable(quorvane_gdi_reference WIN32 bench/Win32GdiReference.cpp)
target_link_options(quorvane_gdi_reference PRIVATE -municode)
target_link_libraries(quorvane_gdi_reference PRIVATE user32 gdi32)
# Beside the test programs: bin/ holds only the two programs that ship.
set_target_properties(quorvane_gdi_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-programs)

if(QUORVANE_TESTS)
  # A program whose start-up form raises an error nothing traps, linked as
  # the shipped programs are: the tests under Wine see how it is reported.
  add_executable(quorvane_untrapped WIN32 tests/e2e/UntrappedProgram.cpp)
  target_link_libraries(quorvane_untrapped PRIVATE quorvane_platform)
  set_target_properties(quorvane_untrapped PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-programs)
endif()

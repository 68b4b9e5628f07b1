# The Windows programs: Quorvane.scr (a screen saver is a window program
# named .scr) and QuorvaneWindow.exe, linked as window programs (no console)
# and statically, with their manifest, version information and icon.
set_target_properties(Quorvane PROPERTIES WIN32_EXECUTABLE TRUE SUFFIX ".scr")
set_target_properties(QuorvaneWindow PROPERTIES WIN32_EXECUTABLE TRUE)

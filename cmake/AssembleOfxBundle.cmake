# The OpenFX bundle for both platforms: OUT/Undulor.ofx.bundle with the Linux build's and
# the Windows build's binaries side by side, as hosts look for them, and its Info.plist.
#
#   cmake -DLINUX_BUNDLE=<the release build's bundle> -DWINDOWS_BUNDLE=<the mingw build's>
#         -DOUT=<folder> -P AssembleOfxBundle.cmake
foreach(var LINUX_BUNDLE WINDOWS_BUNDLE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "AssembleOfxBundle.cmake needs -D${var}=...")
  endif()
endforeach()
set(parts "${LINUX_BUNDLE}/Contents/Info.plist" "${LINUX_BUNDLE}/Contents/Linux-x86-64/Undulor.ofx"
          "${WINDOWS_BUNDLE}/Contents/Info.plist" "${WINDOWS_BUNDLE}/Contents/Win64/Undulor.ofx")
foreach(part IN LISTS parts)
  if(NOT EXISTS "${part}")
    message(FATAL_ERROR "no ${part}: build the release and mingw presets first")
  endif()
endforeach()
file(READ "${LINUX_BUNDLE}/Contents/Info.plist" linux_plist)
file(READ "${WINDOWS_BUNDLE}/Contents/Info.plist" windows_plist)
if(NOT linux_plist STREQUAL windows_plist)
  message(FATAL_ERROR "the two builds' Info.plist differ: build both from the same sources")
endif()

set(bundle "${OUT}/Undulor.ofx.bundle")
file(REMOVE_RECURSE "${bundle}")
file(MAKE_DIRECTORY "${bundle}/Contents/Linux-x86-64" "${bundle}/Contents/Win64")
file(COPY_FILE "${LINUX_BUNDLE}/Contents/Info.plist" "${bundle}/Contents/Info.plist")
file(COPY_FILE "${LINUX_BUNDLE}/Contents/Linux-x86-64/Undulor.ofx" "${bundle}/Contents/Linux-x86-64/Undulor.ofx")
file(COPY_FILE "${WINDOWS_BUNDLE}/Contents/Win64/Undulor.ofx" "${bundle}/Contents/Win64/Undulor.ofx")
message(STATUS "bundle: ${bundle}")

# Cross-compiling the 64-bit Windows module with MinGW-w64 (Debian's g++-mingw-w64-x86-64),
# the thread-capable "posix" variant.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(UNDULOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${UNDULOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UNDULOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${UNDULOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${UNDULOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread linked in: a module that needs MinGW's runtime DLLs
# does not load on a user's machine, and the tests run under Wine without them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# 64-bit Windows aligns the stack to 16 bytes, and GCC spills 32-byte AVX registers
# with aligned moves as if it were aligned to 32: the assembler writes every aligned
# vector move as an unaligned one, which is as fast on aligned data.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

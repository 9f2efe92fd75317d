# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread needs). Binaries link the C, C++ and thread runtimes statically, so they need no
# DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(qv_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${qv_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qv_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${qv_mingw_prefix}-windres)
set(CMAKE_DLLTOOL ${qv_mingw_prefix}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${qv_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static also takes libwinpthread's archive in place of its DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Cross-compiling for 64-bit ARM Linux on a Debian (or Ubuntu) machine of another architecture,
# with Debian's cross toolchain (crossbuild-essential-arm64) and the arm64 builds of the libraries
# installed beside the machine's own (multiarch: dpkg --add-architecture arm64, then the :arm64
# development packages).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu of this very file system: no
# separate root, but only that folder's libraries, and programs of this machine.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config's cross wrapper reads the arm64 .pc files (and the architecture-free ones) only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# i686 Windows cross toolchain.
set(VLN_TOOLCHAIN_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)

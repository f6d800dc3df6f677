# i686 Windows cross toolchain.
set(VLN_TOOLCHAIN_ARCH i686)
# Doubles in SSE2 registers, as 32-bit Windows compilers do: with the x87 unit's extended
# intermediates, amounts would round differently from the x64 build (0.015 * 100 + 0.5
# truncates to 1 there, to 2 here). scripts/deps.sh gives the libraries the same flags.
set(VLN_TOOLCHAIN_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)

# The cross-built third-party libraries live in a cache outside the checkout
# (scripts/deps.sh). VLN_DEPS_FILE names the file that script writes for this
# architecture; it sets VLN_OPENSSL_ROOT, VLN_XERCES_ROOT and VLN_CRYPTOPP_ROOT.
set(VLN_DEPS_FILE "" CACHE FILEPATH "deps.cmake written by scripts/deps.sh")
if(NOT VLN_DEPS_FILE OR NOT EXISTS "${VLN_DEPS_FILE}")
  message(FATAL_ERROR "VLN_DEPS_FILE is not set: run scripts/deps.sh <arch> and pass its output")
endif()
include("${VLN_DEPS_FILE}")

add_library(vln_openssl INTERFACE)
target_include_directories(vln_openssl SYSTEM INTERFACE "${VLN_OPENSSL_ROOT}/include")
target_link_libraries(vln_openssl INTERFACE
  "${VLN_OPENSSL_ROOT}/lib/libssl.a" "${VLN_OPENSSL_ROOT}/lib/libcrypto.a"
  ws2_32 gdi32 crypt32 user32 advapi32)
add_library(OpenSSL::SSL ALIAS vln_openssl)

add_library(vln_xerces INTERFACE)
target_include_directories(vln_xerces SYSTEM INTERFACE "${VLN_XERCES_ROOT}/include")
target_link_libraries(vln_xerces INTERFACE "${VLN_XERCES_ROOT}/lib/libxerces-c.a" advapi32)
add_library(XercesC::XercesC ALIAS vln_xerces)

add_library(vln_cryptopp INTERFACE)
target_include_directories(vln_cryptopp SYSTEM INTERFACE "${VLN_CRYPTOPP_ROOT}/include")
target_link_libraries(vln_cryptopp INTERFACE "${VLN_CRYPTOPP_ROOT}/lib/libcryptopp.a")
add_library(CryptoPP::CryptoPP ALIAS vln_cryptopp)

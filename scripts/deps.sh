#!/usr/bin/env bash
# Cross-builds OpenSSL, Xerces-C and Crypto++ from Debian's source packages for one
# Windows architecture, into a cache outside the checkout keyed by package version.
# A build whose folder is complete is reused; a missing or half-built one is rebuilt.
#
#   scripts/deps.sh i686|x86_64      prints the path of the generated deps-<arch>.cmake
set -euo pipefail

arch=${1:?usage: deps.sh i686|x86_64}
case "$arch" in i686|x86_64) ;; *) echo "deps.sh: unknown architecture $arch" >&2; exit 2;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VLN_CACHE:-$HOME/.cache/vlnative}
host=$arch-w64-mingw32
jobs=${VLN_JOBS:-$(nproc)}
src_dir=$cache/sources
out_dir=$cache/deps/$arch
mkdir -p "$src_dir" "$out_dir"

log() { echo "deps[$arch]: $*" >&2; }

# The code generation flags of the architecture, the same the project's toolchain file
# gives (i686: doubles in SSE2 registers). Builds with other flags are kept apart.
case "$arch" in
  i686) cflags="-msse2 -mfpmath=sse"; flavour=-sse2 ;;
  *) cflags=""; flavour="" ;;
esac

# One build at a time per architecture: two checkouts sharing the cache must not build
# into the same work folder at once.
exec 9>"$cache/.deps-$arch.lock"
flock 9

# Version that apt-get source would fetch now, e.g. 3.0.22-1~deb12u2.
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/^'[^']*' ${2}_\(.*\)\.dsc .*/\1/p" | head -n1
}

# Fetches (once) and unpacks the orig tarball of a source package into a fresh folder.
unpack_source() { # package file-prefix version dest
  local pkg=$1 prefix=$2 version=$3 dest=$4 upstream tarball
  upstream=${version%-*}
  upstream=${upstream#*:}
  mkdir -p "$src_dir/$pkg"
  tarball=$(ls "$src_dir/$pkg/${prefix}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$tarball" ]; then
    log "fetching source of $pkg $version"
    (cd "$src_dir/$pkg" && apt-get source --download-only -q "$pkg" >/dev/null 2>&1 || true)
    tarball=$(ls "$src_dir/$pkg/${prefix}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
    [ -n "$tarball" ] || { log "could not fetch the source of $pkg"; exit 1; }
  fi
  rm -rf "$dest"; mkdir -p "$dest"
  tar -xf "$tarball" -C "$dest" --strip-components=1
}

toolchain=$root/cmake/toolchain-$arch-mingw.cmake
work=$cache/work/$arch
mkdir -p "$work"

# --- OpenSSL -----------------------------------------------------------------
openssl_v=$(source_version openssl openssl)
[ -n "$openssl_v" ] || { log "no source version for openssl (is the deb-src entry there? run scripts/bootstrap.sh)"; exit 1; }
openssl_prefix=$out_dir/openssl-$openssl_v$flavour
if [ ! -f "$openssl_prefix/.complete" ]; then
  log "building OpenSSL $openssl_v"
  rm -rf "$openssl_prefix"
  unpack_source openssl openssl "$openssl_v" "$work/openssl"
  if [ "$arch" = i686 ]; then target=mingw; pf="C:/Program Files (x86)/Velmora/OpenSSL"; else target=mingw64; pf="C:/Program Files/Velmora/OpenSSL"; fi
  (
    cd "$work/openssl"
    ./Configure "$target" --cross-compile-prefix="$host-" CC=gcc-posix CXX=g++-posix \
      --prefix="$openssl_prefix" --libdir=lib no-shared no-tests $cflags >/dev/null
    # Without these the library would look for its configuration in a Linux path that
    # turns into a user-writable folder on Windows.
    make -j"$jobs" build_libs OPENSSLDIR="$pf/ssl" ENGINESDIR="$pf/engines-3" MODULESDIR="$pf/ossl-modules" >/dev/null
    make install_dev >/dev/null
  )
  touch "$openssl_prefix/.complete"
  rm -rf "$work/openssl"
fi

# --- Xerces-C ----------------------------------------------------------------
xerces_v=$(source_version xerces-c xerces-c)
xerces_prefix=$out_dir/xerces-c-$xerces_v$flavour
if [ ! -f "$xerces_prefix/.complete" ]; then
  log "building Xerces-C $xerces_v"
  rm -rf "$xerces_prefix"
  unpack_source xerces-c xerces-c "$xerces_v" "$work/xerces-src"
  # The tarball lacks doc/html, and tests/ includes <Windows.h> (case-sensitive file system).
  sed -i -E '/add_subdirectory\((doc|tests|samples)\)/d' "$work/xerces-src/CMakeLists.txt"
  rm -rf "$work/xerces-build"
  cmake -S "$work/xerces-src" -B "$work/xerces-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$xerces_prefix" -DBUILD_SHARED_LIBS=OFF \
    -Dnetwork=OFF -Dtranscoder=windows -Dmessage-loader=inmemory \
    -Dthreads=ON -Dmutex-manager=windows >/dev/null
  cmake --build "$work/xerces-build" -j "$jobs" >/dev/null
  cmake --install "$work/xerces-build" >/dev/null
  touch "$xerces_prefix/.complete"
  rm -rf "$work/xerces-src" "$work/xerces-build"
fi

# --- Crypto++ ----------------------------------------------------------------
cryptopp_v=$(source_version libcrypto++ 'libcrypto++')
cryptopp_prefix=$out_dir/cryptopp-$cryptopp_v$flavour
if [ ! -f "$cryptopp_prefix/.complete" ]; then
  log "building Crypto++ $cryptopp_v"
  rm -rf "$cryptopp_prefix"
  unpack_source 'libcrypto++' 'libcrypto++' "$cryptopp_v" "$work/cryptopp"
  (
    cd "$work/cryptopp"
    CXXFLAGS="-DNDEBUG -O2 -fno-devirtualize $cflags" make -j"$jobs" -f GNUmakefile static \
      CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib" >/dev/null 2>&1
    mkdir -p "$cryptopp_prefix/include/cryptopp" "$cryptopp_prefix/lib"
    cp ./*.h "$cryptopp_prefix/include/cryptopp/"
    cp libcryptopp.a "$cryptopp_prefix/lib/"
  )
  touch "$cryptopp_prefix/.complete"
  rm -rf "$work/cryptopp"
fi

cmake_file=$out_dir/deps$flavour.cmake
cat > "$cmake_file.tmp" <<CMAKE
set(VLN_OPENSSL_ROOT "$openssl_prefix")
set(VLN_XERCES_ROOT "$xerces_prefix")
set(VLN_CRYPTOPP_ROOT "$cryptopp_prefix")
CMAKE
mv "$cmake_file.tmp" "$cmake_file"
echo "$cmake_file"

#!/usr/bin/env bash
# Takes a fresh Debian 12 machine (as root, with the package archive reachable)
# to one that builds and tests everything: the apt packages, then static
# Windows builds of zlib, libcurl (Schannel), libzip, pugixml and GoogleTest made
# from Debian's own source packages, cached outside the work tree by package
# version. A second run only checks and costs seconds.
set -euo pipefail

cache=${KORVANE_DEPS_CACHE:-/var/cache/korvane-deps}
# Bump a dependency's number when its build recipe below changes, so that
# its cached build is remade (and only its).
declare -A recipes=([zlib]=1 [curl]=5 [libzip]=4 [pugixml]=6 [googletest]=1)

log() { printf 'bootstrap: %s\n' "$*"; }

apt_packages=(
  cmake ninja-build python3 openssl dpkg-dev unzip zip
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
  wine64 xvfb xdotool x11-apps imagemagick fonts-noto-cjk locales
  googletest libgtest-dev libgmock-dev libstb-dev
  zlib1g-dev libcurl4-openssl-dev libzip-dev libpugixml-dev
  clang-14 libclang-rt-14-dev
  osslsigncode
  nginx curl
)

install_apt_packages() {
  local missing=() p
  for p in "${apt_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src twin of every deb entry.
enable_source_packages() {
  local src=/etc/apt/sources.list.d/debian.sources
  local dst=/etc/apt/sources.list.d/korvane-deb-src.sources
  [ -f "$dst" ] && return
  [ -f "$src" ] || { log "no $src to copy deb-src entries from"; exit 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$src" >"$dst"
  apt-get update -qq
}

# The source version Debian built the native -dev package from: the Windows
# builds use exactly the same source, patches included.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

fetch_source() { # package version -> prints the unpacked source folder
  local pkg=$1 ver=$2 dir=$cache/src/$1-${2#*:}
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$cache/src/dl-$pkg"
    mkdir -p "$cache/src/dl-$pkg"
    (cd "$cache/src/dl-$pkg" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1) \
      || { log "apt-get source $pkg=$ver failed"; exit 1; }
    # The archive's signing keys are not installed; apt already checked the
    # files against the signed index, so dpkg-source's own warning is noise.
    dpkg-source -q -x "$cache/src/dl-$pkg/${pkg}_${ver#*:}.dsc" "$dir" >/dev/null 2>&1
    touch "$dir/.unpacked"
    rm -rf "$cache/src/dl-$pkg" "$cache/src/${pkg}_"*
  fi
  printf '%s\n' "$dir"
}

cmake_build() { # source prefix triplet [cmake args...]
  local src=$1 prefix=$2 triplet=$3; shift 3
  local build
  build=$(mktemp -d "$cache/build.XXXXXX")
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$triplet.cmake" \
    -DKORVANE_NO_DEPS=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$build/configure.log" 2>&1 \
    || { tail -40 "$build/configure.log"; exit 1; }
  cmake --build "$build" >"$build/build.log" 2>&1 || { tail -40 "$build/build.log"; exit 1; }
  cmake --install "$build" >/dev/null
  rm -rf "$build"
}

build_dependency() { # triplet name version -> prints its prefix
  local triplet=$1 name=$2 ver=$3
  local prefix=$cache/$triplet/$name-${ver#*:}-r${recipes[$name]}  # no epoch: a colon in a path
  if [ -f "$prefix/.built" ]; then printf '%s\n' "$prefix"; return; fi
  rm -rf "$prefix"
  log "building $name $ver for $triplet" >&2
  local zlib=(-DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include")
  # The C libraries: each function in its own section, so that the shipped
  # program keeps only what it calls. On i686 also without unwind tables:
  # the linker keeps every function an object's table describes (so it
  # could drop nothing), and the tables are some 50 KB themselves. Nothing
  # unwinds through them: our callbacks report failure by their answers,
  # never by an exception. (x86_64 unwinds by its SEH tables; left as is.)
  local c_flags="-ffunction-sections -fdata-sections" no_unwind=() curl_quiet=()
  if [ "$triplet" = i686-w64-mingw32 ]; then
    c_flags+=" -fno-asynchronous-unwind-tables"
    no_unwind=("-DCMAKE_C_FLAGS_MINSIZEREL=-Os -DNDEBUG -fno-asynchronous-unwind-tables")
    # The shipped program never asks curl to talk (verbose transfers are
    # the test builds'), so its curl has no texts to say (some 22 KB):
    # only curl_easy_strerror keeps its own, which the end report and the
    # log give. (Outside the curl recipe below: bench/run.sh builds its
    # x86_64 curl tool from that recipe's -D options.)
    curl_quiet=("-DCURL_DISABLE_VERBOSE_STRINGS=ON")
  fi
  case $name in
    zlib)
      # Debian's mingw-w64 zlib comes with unwind tables and whole-file
      # sections, so every function of it stays in the shipped program.
      # The same version from Debian's own source, built the way the other
      # C libraries are; optimised for speed as Debian's is (packages are
      # inflated with it). Its own build makes only a DLL-named static
      # library, so the files are compiled here. curl and libzip compile
      # against mingw-w64's headers of the same zlib version; programs link
      # this one (the toolchain file searches the dependencies first).
      local src obj objects=()
      src=$(fetch_source zlib "$ver")
      local build
      build=$(mktemp -d "$cache/build.XXXXXX")
      for obj in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
                 inftrees trees uncompr zutil; do
        # shellcheck disable=SC2086 # c_flags is a list of options
        "$triplet-gcc-posix" -O2 $c_flags -c "$src/$obj.c" -o "$build/$obj.o"
        objects+=("$build/$obj.o")
      done
      mkdir -p "$prefix/lib" "$prefix/include"
      "$triplet-gcc-ar-posix" rcsD "$prefix/lib/libz.a" "${objects[@]}"
      cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
      rm -rf "$build"
      ;;
    curl)
      # Built for size (some 90 KB less than Release). Left out, as nothing
      # of ours asks for them: the built-in progress meter (downloads report
      # through their own callback), the received-headers API, address
      # shuffling. Its scanf calls (cookies, status lines) take the C
      # run-time's own, which curl is written for, rather than mingw-w64's
      # C99 one and its floating-point readers. bench/run.sh builds its
      # curl tool with this section's literal -D options: keep them literal.
      local src build_src
      src=$(fetch_source curl "$ver")
      build_src=$src
      if [ ${#curl_quiet[@]} -gt 0 ]; then
        build_src=$(mktemp -d "$cache/build.XXXXXX")
        cp -a "$src/." "$build_src/"
        # The first switch of strerror.c is curl_easy_strerror's.
        sed -i '0,/^#ifndef CURL_DISABLE_VERBOSE_STRINGS$/s//#if 1 \/* curl_easy_strerror keeps its texts *\//' \
          "$build_src/lib/strerror.c"
        grep -A4 '^curl_easy_strerror(CURLcode error)' "$build_src/lib/strerror.c" | grep -q '^#if 1 ' \
          || { log "curl $ver: curl_easy_strerror is not what the recipe expects"; exit 1; }
      fi
      cmake_build "$build_src" "$prefix" "$triplet" "${zlib[@]}" "${no_unwind[@]}" "${curl_quiet[@]}" \
        -DCMAKE_BUILD_TYPE=MinSizeRel \
        "-DCMAKE_C_FLAGS=-ffunction-sections -fdata-sections -D__USE_MINGW_ANSI_STDIO=0 -DCURL_DISABLE_HEADERS_API -DCURL_DISABLE_SHUFFLE_DNS" \
        -DCURL_DISABLE_PROGRESS_METER=ON \
        -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBPSL=OFF \
        -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
        -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_ALTSVC=ON \
        -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_NETRC=ON \
        -DCURL_DISABLE_MIME=ON -DENABLE_UNIX_SOCKETS=OFF -DENABLE_THREADED_RESOLVER=ON
      [ "$build_src" = "$src" ] || rm -rf "$build_src"
      ;;
    libzip)
      # Without a cryptography backend: no package of ours is encrypted,
      # and an encrypted entry is refused either way (ZIP_ER_ENCRNOTSUPP in
      # place of ZIP_ER_NOPASSWD); the tests' PKWARE-encrypted fixtures need
      # none. The shipped program only reads archives, so on i686 libzip's
      # table of methods names no compressor: through it every archive
      # writer of libzip kept zlib's deflate (some 21 KB) in the program.
      # The tests, which write their fixtures, build for x86_64.
      local src build_src
      src=$(fetch_source libzip "$ver")
      build_src=$src
      if [ "$triplet" = i686-w64-mingw32 ]; then
        build_src=$(mktemp -d "$cache/build.XXXXXX")
        cp -a "$src/." "$build_src/"
        # The table, and the three places where its deflate code chooses
        # between zlib's compressor and decompressor.
        sed -i 's/{ZIP_CM_DEFLATE, &zip_algorithm_deflate_compress,/{ZIP_CM_DEFLATE, NULL,/' \
          "$build_src/lib/zip_source_compress.c"
        sed -i 's/if (ctx->compress) {/if (false) {/' "$build_src/lib/zip_algorithm_deflate.c"
        grep -q '{ZIP_CM_DEFLATE, NULL,' "$build_src/lib/zip_source_compress.c" &&
          [ "$(grep -c 'if (false) {' "$build_src/lib/zip_algorithm_deflate.c")" = 3 ] \
          || { log "libzip $ver: its deflate code is not what the recipe expects"; exit 1; }
      fi
      cmake_build "$build_src" "$prefix" "$triplet" "${zlib[@]}" "-DCMAKE_C_FLAGS=$c_flags" \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
      [ "$build_src" = "$src" ] || rm -rf "$build_src"
      ;;
    pugixml)
      # Without its std::string and iostream interface, which the toolkit
      # never calls: that alone pulls some 650 KB of the C++ library's
      # streams and locales into the shipped program. Without XPath, which
      # nothing of ours queries: half of pugixml's code, and the linker
      # cannot drop it on its own (i686 unwind tables keep every function).
      # The options are part of the exported target, so our code sees the
      # same header.
      # Without XPath it neither throws nor catches, so on i686 it is built
      # like the C libraries: no exceptions, no unwind tables, and the
      # linker keeps only what the toolkit calls.
      local cxx_flags="-ffunction-sections -fdata-sections"
      [ "$triplet" = i686-w64-mingw32 ] && cxx_flags+=" -fno-exceptions -fno-asynchronous-unwind-tables"
      cmake_build "$(fetch_source pugixml "$ver")" "$prefix" "$triplet" -DPUGIXML_NO_STL=ON -DPUGIXML_NO_XPATH=ON \
        -DCMAKE_BUILD_TYPE=MinSizeRel "-DCMAKE_CXX_FLAGS=$cxx_flags"
      # Its number conversions (as_double, set_value of a float), which the
      # toolkit never calls either, bound to the C run-time's strtod and
      # vsnprintf: libstdc++ gives every C++ file mingw-w64's C99 copies,
      # and one reference pulls those into the program, where their unwind
      # tables keep them whole (some 35 KB).
      local u=""
      [ "$triplet" = i686-w64-mingw32 ] && u=_
      "$triplet-objcopy" --redefine-sym "${u}__mingw_strtod=${u}strtod" \
        --redefine-sym "${u}__mingw_vsnprintf=${u}__ms_vsnprintf" "$prefix/lib/libpugixml.a"
      ;;
    googletest)
      cmake_build /usr/src/googletest "$prefix" "$triplet" -Dgtest_disable_pthreads=OFF
      ;;
  esac
  touch "$prefix/.built"
  printf '%s\n' "$prefix"
}

build_windows_dependencies() {
  local triplet=$1; shift
  local prefixes=() name pkg
  mkdir -p "$cache/$triplet"
  for name in "$@"; do
    case $name in
      zlib) pkg=zlib1g-dev ;;
      curl) pkg=libcurl4-openssl-dev ;;
      libzip) pkg=libzip-dev ;;
      pugixml) pkg=libpugixml-dev ;;
      googletest) pkg=googletest ;;
    esac
    prefixes+=("$(build_dependency "$triplet" "$name" "$(source_version "$pkg")")")
  done
  # The toolchain file reads this list; write it only when it changes so a
  # second bootstrap does not make CMake reconfigure.
  local list=$cache/$triplet/prefixes.cmake tmp
  tmp=$(mktemp)
  printf 'set(KORVANE_DEPS_PREFIXES "%s")\n' "$(IFS=';'; echo "${prefixes[*]}")" >"$tmp"
  if cmp -s "$tmp" "$list"; then rm -f "$tmp"; else mv "$tmp" "$list"; chmod 644 "$list"; fi
}

repo=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { log "run as root (apt-get installs)"; exit 1; }
install_apt_packages
enable_source_packages
mkdir -p "$cache/src"
# Tests run only in the 64-bit build, so only it needs GoogleTest.
build_windows_dependencies x86_64-w64-mingw32 zlib curl libzip pugixml googletest
build_windows_dependencies i686-w64-mingw32 zlib curl libzip pugixml
log "ready (dependencies in $cache)"

#!/usr/bin/env bash
# Builds the libraries the Windows program links, from Debian's own source packages, with
# MinGW-w64, into a cache outside the clone: $QUARNEL_WINDOWS_CACHE (default
# ~/.cache/quarnel-windows)/<package>-<version>. A folder there is complete or absent: each
# build runs in a temporary folder and is moved into place only when its install finished.
# Usage: scripts/windows-deps.sh [qt|zlib|opencv|sodium ...]   (default: all)
# Prints nothing but progress; the cache root is where the cross build looks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUARNEL_WINDOWS_CACHE:-$HOME/.cache/quarnel-windows}
jobs=${QUARNEL_WINDOWS_JOBS:-8}
host=x86_64-w64-mingw32
mkdir -p "$cache"

die() {
  echo "windows-deps: $*" >&2
  exit 1
}

# The source version apt would fetch for a package, from the deb-src entries.
source_version() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1
}

# Adds deb-src entries for the suites the machine already uses, once.
ensure_deb_src() {
  local file=/etc/apt/sources.list.d/quarnel-debian-src.sources
  if [[ -n $(source_version qt6-base) ]]; then return 0; fi
  local sudo=
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  local src
  for src in /etc/apt/sources.list.d/*.sources; do
    [[ -f $src ]] || continue
    # Only the Debian archives: the same URIs and suites, as source entries.
    grep -q 'debian' "$src" || continue
    sed -n '/^Types:/{s/.*/Types: deb-src/;p;d};p' "$src"
    echo
  done | grep -v '^#' | $sudo tee "$file" >/dev/null
  # The one-line format too (debootstrap and older installs write /etc/apt/sources.list).
  local list=/etc/apt/sources.list.d/quarnel-debian-src.list
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    grep -E '^deb[[:space:]].*debian' | grep -v 'quarnel' | sed 's/^deb\([[:space:]]\)/deb-src\1/' |
    $sudo tee "$list" >/dev/null
  [[ -s $file ]] || $sudo rm -f "$file"
  [[ -s $list ]] || $sudo rm -f "$list"
  $sudo apt-get update -qq || die "apt-get update failed after adding deb-src entries"
  [[ -n $(source_version qt6-base) ]] ||
    die "no source entries for Debian packages (looked in $file and $list)"
}

# Runs `build_<name> SRC PREFIX STAGE` for package PKG unless its cache folder is there.
# Prints the folder.
cached_build() {
  local name=$1 pkg=$2
  local version
  version=$(source_version "$pkg")
  [[ -n $version ]] || die "Debian source package $pkg is not known to apt"
  # Our own fixes to a package's source (scripts/windows-patches/<package>-*.patch) are part of
  # its key: a changed patch builds anew.
  local patches=() p
  for p in "$top"/scripts/windows-patches/"$pkg"-*.patch; do [[ -f $p ]] && patches+=("$p"); done
  local key=${version//[:~]/_}
  ((${#patches[@]})) && key+=-$(cat "${patches[@]}" | sha256sum | cut -c1-8)
  local dest=$cache/$name-$key
  if [[ -f $dest/.complete ]]; then
    echo "$dest"
    return 0
  fi
  rm -rf "$dest"
  local work
  work=$(mktemp -d "$cache/.building-$name-XXXXXX")
  echo "== $pkg $version: fetching the source package" >&2
  if ! (cd "$work" && apt-get source -qq --only-source "$pkg=$version" >"$work/fetch.log" 2>&1); then
    tail -n 20 "$work/fetch.log" >&2
    rm -rf "$work"
    die "cannot fetch the Debian source package $pkg=$version; the cache is unchanged"
  fi
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [[ -n $src ]] || { rm -rf "$work"; die "the source package $pkg unpacked to nothing"; }
  for p in "${patches[@]}"; do
    if ! patch -d "$src" -p1 --forward --quiet <"$p" >>"$work/fetch.log" 2>&1; then
      cat "$work/fetch.log" >&2
      rm -rf "$work"
      die "the patch $(basename "$p") does not apply to $pkg $version; the cache is unchanged"
    fi
  done
  echo "== $pkg $version: building (log: $work/build.log)" >&2
  local started=$SECONDS
  # Not under `if`: there errexit would be off inside, and a failed step would run on.
  set +e
  (set -e; "build_$name" "$src" "$dest" "$work/stage") >"$work/build.log" 2>&1
  local status=$?
  set -e
  if ((status != 0)); then
    tail -n 40 "$work/build.log" >&2
    die "building $pkg $version failed; the log is kept in $work/build.log, the cache is unchanged"
  fi
  # Installed with DESTDIR: the tree under stage/ already carries its final paths.
  [[ -d $work/stage$dest ]] || die "building $pkg left no install tree"
  mv "$work/stage$dest" "$dest"
  cp "$work/build.log" "$dest/.build.log"
  echo "$pkg $version, built in $((SECONDS - started)) s" >"$dest/.complete"
  rm -rf "$work"
  # Earlier versions of the same package are of no further use.
  local old
  for old in "$cache/$name"-*; do
    [[ $old != "$dest" && -f $old/.complete ]] && rm -rf "$old"
  done
  echo "== $pkg $version: done in $((SECONDS - started)) s" >&2
  echo "$dest"
}

toolchain=$cache/mingw-w64-x86_64.cmake
install_toolchain() {
  # Qt remembers the toolchain file it was built with; keep it in the cache, not in a clone.
  cmp -s "$top/cmake/mingw-w64-x86_64.cmake" "$toolchain" || cp "$top/cmake/mingw-w64-x86_64.cmake" "$toolchain"
}

# Qt 6.4.2 reads a font's outline metrics without checking that there are any; for a font
# without them (Wine hands some over) it read uninitialised memory and crashed at start in
# QString::fromUtf16 (windows-patches/qt6-base-outline-text-metrics.patch).
build_qt() {
  local src=$1 prefix=$2 stage=$3
  # Debian's source drops the wintab header (tablet events); Direct2D and DirectWrite 3 do
  # not link with MinGW-w64 10. OpenGL stays at its dynamic default: off, qwindowswindow.cpp
  # does not compile in 6.4.2.
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF
  cmake --build "$src/build" -j "$jobs"
  DESTDIR=$stage cmake --install "$src/build"
}

build_zlib() {
  local src=$1 prefix=$2 stage=$3
  # Debian's source drops the Windows makefiles; the library is its top-level C files.
  local f
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do
    $host-gcc-posix -O2 -c "$src/$f.c" -o "$src/$f.o"
  done
  $host-ar rcs "$src/libz.a" "$src"/*.o
  mkdir -p "$stage$prefix/lib" "$stage$prefix/include"
  cp "$src/libz.a" "$stage$prefix/lib/"
  cp "$src/zlib.h" "$src/zconf.h" "$stage$prefix/include/"
}

build_opencv() {
  local src=$1 prefix=$2 stage=$3
  # Debian's source leaves out every bundled third-party library; zlib, which the core
  # needs, comes from Debian's zlib source as well, and no image format is built.
  local zlib
  zlib=$(cached_build zlib zlib)
  cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_LIST=core,imgproc -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF \
    -DBUILD_opencv_python3=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_EIGEN=OFF \
    -DWITH_LAPACK=OFF -DWITH_PROTOBUF=OFF -DWITH_ADE=OFF -DWITH_FFMPEG=OFF -DWITH_MSMF=OFF \
    -DWITH_DSHOW=OFF -DWITH_WIN32UI=OFF -DWITH_OPENEXR=OFF -DWITH_PNG=OFF -DWITH_JPEG=OFF \
    -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_QUIRC=OFF \
    -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=OFF \
    -DWITH_IMGCODEC_PFM=OFF -DBUILD_ZLIB=OFF -DZLIB_INCLUDE_DIR="$zlib/include" \
    -DZLIB_LIBRARY="$zlib/lib/libz.a" -DOPENCV_GENERATE_PKGCONFIG=OFF
  cmake --build "$src/build" -j "$jobs"
  DESTDIR=$stage cmake --install "$src/build"
}

build_sodium() {
  local src=$1 prefix=$2 stage=$3
  # The Debian source carries no generated configure script; its own build runs autoreconf too.
  (cd "$src" && autoreconf -fi && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
    CC=$host-gcc-posix && make -j "$jobs" && make install DESTDIR="$stage")
}

ensure_deb_src
install_toolchain
wanted=("$@")
((${#wanted[@]})) || wanted=(qt opencv sodium)
for w in "${wanted[@]}"; do
  case $w in
    qt) cached_build qt qt6-base ;;
    zlib) cached_build zlib zlib ;;
    opencv) cached_build opencv opencv ;;
    sodium) cached_build sodium libsodium ;;
    *) die "unknown dependency $w" ;;
  esac
done

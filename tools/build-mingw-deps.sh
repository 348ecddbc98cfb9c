#!/usr/bin/env bash
# Builds the static MinGW-w64 libraries the Windows build needs and Debian has no MinGW package for:
# libjpeg and libpng from Debian's own source packages (JUCE's image loaders), GoogleTest from
# Debian's googletest sources and Google Benchmark from its source package. The result is cached
# outside the source tree, keyed by the source versions, and rebuilt only when one of them changes.
#
# Prints the prefix on its last line. Needs a deb-src line (tools/install-deps.sh --windows adds it).
# KRS_MINGW_CACHE overrides the cache folder (default ~/.cache/krs6x-mingw).
set -euo pipefail

cache="${KRS_MINGW_CACHE:-${HOME}/.cache/krs6x-mingw}"
toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/MinGWToolchain.cmake"

source_version() {
    apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}


jpeg_version="$(source_version libjpeg-turbo)"
png_version="$(source_version libpng1.6)"
benchmark_version="$(source_version benchmark)"
gtest_version="$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || dpkg-query -W -f='${Version}' libgtest-dev)"
json_version="$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
compiler_version="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
for v in jpeg_version png_version benchmark_version gtest_version json_version; do
    if [[ -z "${!v}" ]]; then
        echo "build-mingw-deps: no version for ${v%_version} (is there a deb-src line? run tools/install-deps.sh --windows)" >&2
        exit 1
    fi
done

key="gcc${compiler_version}-jpeg${jpeg_version}-png${png_version}-gtest${gtest_version}-benchmark${benchmark_version}-json${json_version}"
key="${key//[:~+]/_}"
prefix="${cache}/${key}"
# Builds started at once (two build folders configuring) share the cache: one builds, the others wait.
mkdir -p "${cache}"
exec 9>"${cache}/.lock"
flock 9
if [[ -f "${prefix}/.complete" ]]; then
    echo "${prefix}"
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
rm -rf "${prefix}"
mkdir -p "${prefix}"

configure_and_install() { # <source dir> <build dir> <cmake options...>
    local source="$1" build="$2"
    shift 2
    cmake -S "${source}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="${toolchain}" -DCMAKE_INSTALL_PREFIX="${prefix}" \
        -DCMAKE_PREFIX_PATH="${prefix}" -DCMAKE_FIND_ROOT_PATH="${prefix}" "$@" >"${build}.log" 2>&1 ||
        { cat "${build}.log" >&2; exit 1; }
    cmake --build "${build}" -j "${KRS_MINGW_JOBS:-4}" >>"${build}.log" 2>&1 || { tail -n 40 "${build}.log" >&2; exit 1; }
    cmake --install "${build}" >>"${build}.log" 2>&1 || { tail -n 40 "${build}.log" >&2; exit 1; }
}

source_versions() { # every version apt lists for a source package, newest first
    apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -rV
}

fetch_source() { # <source package>: unpacks the newest version that downloads into ${work}/<package>
    local version dir
    for version in $(source_versions "$1"); do
        # A version can be listed whose files the mirror no longer has: fall back to the next.
        if (cd "${work}" && apt-get source -qq "$1=${version}" >/dev/null 2>&1); then
            dir="$(find "${work}" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1)"
            mv "${dir}" "${work}/$1"
            echo "$1 ${version}" >>"${prefix}/sources.txt"
            return 0
        fi
    done
    echo "build-mingw-deps: apt-get source $1 failed for every listed version" >&2
    exit 1
}

fetch_source libjpeg-turbo
configure_and_install "${work}/libjpeg-turbo" "${work}/build-jpeg" \
    -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE's loader includes the library's internal header too.
cp "${work}/libjpeg-turbo/jpegint.h" "${prefix}/include/"
# JUCE includes jpeglib.h inside a namespace after windows.h, and then names that namespace's own
# `boolean`: the Windows jconfig.h leaves its typedef out once rpcndr.h was read, so keep it always.
sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* boolean is declared in every namespace that includes this */|' \
    "${prefix}/include/jconfig.h"
grep -q '^#if 1 /\* boolean' "${prefix}/include/jconfig.h" ||
    { echo "build-mingw-deps: jconfig.h has no rpcndr.h guard to replace" >&2; exit 1; }

fetch_source libpng1.6
configure_and_install "${work}/libpng1.6" "${work}/build-png" \
    -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF

configure_and_install /usr/src/googletest "${work}/build-gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF

fetch_source benchmark
# Debian's patches stop it reading its version from git; give it the upstream one.
benchmark_upstream="${benchmark_version#*:}"
benchmark_upstream="${benchmark_upstream%%-*}"
configure_and_install "${work}/benchmark" "${work}/build-benchmark" -DGIT_VERSION="${benchmark_upstream}" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF

# nlohmann-json is header-only: Debian's headers and CMake package, placed where the cross build looks.
mkdir -p "${prefix}/share/cmake"
cp -R /usr/include/nlohmann "${prefix}/include/"
cp -R /usr/share/cmake/nlohmann_json "${prefix}/share/cmake/"

touch "${prefix}/.complete"
echo "${prefix}"

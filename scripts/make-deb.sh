#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages from the tree into OUT (default out/deb): quelo
# (the install component "programs") and one package per plug-in family
# (the components gdk-pixbuf, qt5, qt6, imlib2, gimp), each of what that
# component installs under /usr, as packaging/control describes it.  A
# family that installs nothing (not built, or not yet in the tree) is not
# packaged.
#
#   scripts/make-deb.sh [OUT]
#
# BUILD_DIR (default build-deb) is configured with the prefix /usr and
# Debian's shared libraries, and built first (JOBS jobs, default 6); with
# QUELO_DEB_PREBUILT=1 it is packaged as it stands, installed with the
# prefix /usr (the tests do so with their build tree).
# Needs dpkg-dev (dpkg-shlibdeps, dpkg-gencontrol, dpkg-deb); no root.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$(realpath -m "${1:-out/deb}")
build=$(realpath -m "${BUILD_DIR:-build-deb}")

if [ "${QUELO_DEB_PREBUILT:-0}" != 1 ]; then
  # Debian's shared libraries, not copies linked in (Debian policy 4.13):
  # their security updates reach the programs.  Debian's build flags, all
  # hardening on (fortified functions, read-only relocations bound now).
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
        -DQUELO_BENCH=OFF -DQUELO_STATIC_PNG=OFF -DQUELO_STATIC_ARCHIVE=OFF \
        -DQUELO_STATIC_CONVERT=OFF > /dev/null
  cmake --build "$build" -j "${JOBS:-6}" > "$build/make-deb-build.log" \
    || { tail -40 "$build/make-deb-build.log" >&2; exit 1; }
fi
[ -f "$build/cmake_install.cmake" ] || { echo "make-deb.sh: no build in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
project_version=$(sed -n 's/^project(quelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "${version%%-*}" != "$project_version" ]; then
  echo "make-deb.sh: packaging/changelog is at $version, the project at $project_version" >&2
  exit 1
fi
# Every file's time the changelog's, so that a package is the same when built again.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)}

# A package's name for an install component, and back.
package_of() { [ "$1" = programs ] && echo quelo || echo "quelo-$1"; }

# Installs a component into DIR with the prefix /usr.
install_component() {
  DESTDIR="$2" cmake --install "$build" --prefix /usr --component "$1" > /dev/null
}

# What Debian's helpers do to a package's tree: stripped objects, compressed
# manual pages, the usual permissions, the copyright and changelog.
finish_tree() {
  local root=$1 package=$2 file
  while IFS= read -r -d '' file; do
    if file -b "$file" | grep -q '^ELF'; then
      strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
    fi
  done < <(find "$root/usr" -type f -print0)
  find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2> /dev/null || true
  find "$root" -type d -exec chmod 0755 {} +
  # Programs stay executable (those in /usr/bin, GIMP's plug-ins, which
  # GIMP starts); shared objects and data do not.
  local programs
  programs=$(mktemp)
  find "$root/usr" -type f -perm -u+x ! -name '*.so' ! -name '*.so.*' -print0 > "$programs"
  find "$root" -type f -exec chmod 0644 {} +
  xargs -0 -r chmod 0755 < "$programs"
  rm -f "$programs"
  local doc=$root/usr/share/doc/$package
  mkdir -p "$doc"
  install -m 0644 packaging/copyright "$doc/copyright"
  gzip -9n < packaging/changelog > "$doc/changelog.gz"
  chmod 0644 "$doc/changelog.gz"
}

built=()
for package in $(sed -n 's/^Package: //p' packaging/control); do
  component=${package#quelo-}
  [ "$package" = quelo ] && component=programs
  root=$work/$package
  install_component "$component" "$root"
  if [ ! -d "$root/usr" ]; then
    echo "make-deb.sh: $package: nothing installed by the component $component, not packaged"
    continue
  fi
  if find "$root" -mindepth 1 -maxdepth 1 ! -name usr | grep -q .; then
    echo "make-deb.sh: $package: files outside /usr:" >&2
    find "$root" -mindepth 1 -maxdepth 1 ! -name usr >&2
    exit 1
  fi
  finish_tree "$root" "$package"

  # Dependencies from the shared libraries the objects need.  The front-end
  # modules take the PC's symbols from the program that loads them.
  mkdir -p "$work/debian"
  cp packaging/control "$work/debian/control"  # dpkg-shlibdeps reads it
  : > "$work/debian/substvars"
  mapfile -t objects < <(find "$root/usr" -type f \( -perm -u+x -o -name '*.so' \) \
                                -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
  if [ ${#objects[@]} -gt 0 ]; then
    (cd "$work" && dpkg-shlibdeps --ignore-missing-info -O "${objects[@]}" 2> "$work/shlibdeps.log") \
      > "$work/debian/substvars" || { cat "$work/shlibdeps.log" >&2; exit 1; }
  fi
  mkdir -p "$root/DEBIAN"
  installed_size=$(du -k -s --apparent-size "$root/usr" | cut -f1)
  dpkg-gencontrol -c"packaging/control" -l"packaging/changelog" -T"$work/debian/substvars" \
    -f"$work/files" -p"$package" -P"$root" -DInstalled-Size="$installed_size" \
    2> "$work/gencontrol.log" || { cat "$work/gencontrol.log" >&2; exit 1; }
  (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
  chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  deb=$out/${package}_${version}_$(dpkg --print-architecture).deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
  built+=("$deb")
  echo "make-deb.sh: $deb"
done

# Files that no component names would be in no package.
install_component Unspecified "$work/unspecified"
if [ -d "$work/unspecified" ] && find "$work/unspecified" -type f | grep -q .; then
  echo "make-deb.sh: warning: installed with no component, so in no package:" >&2
  (cd "$work/unspecified" && find . -type f | sed 's|^\.||') >&2
fi
[ ${#built[@]} -gt 0 ]

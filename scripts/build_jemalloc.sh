#!/usr/bin/env bash
# Builds jemalloc from Debian's source package into the given prefix, once.
#
# Debian's binary libjemalloc uses initial-exec TLS and cannot be loaded into a
# Python process through an extension module ("cannot allocate memory in
# static TLS block"). Built with --disable-initial-exec-tls and a je_ prefix,
# it can, and it only serves the allocations that the module routes to it.
# The source is fetched through a private apt configuration so that the
# system's own apt sources are left untouched.
set -euo pipefail

prefix="$1"
# scripts/test.sh starts this build before the Release tree's own step can
# run it; the lock makes a second caller wait for the first and then find the
# library in place.
mkdir -p "$prefix"
exec 9>"$prefix/.build.lock"
flock 9
if [ -f "$prefix/lib/libjemalloc_pic.a" ] && [ -f "$prefix/include/jemalloc/jemalloc.h" ]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A deb-src entry for the release this machine runs. apt checks the source
# index against Debian's archive key and every downloaded file against the
# index's checksums (dpkg-source's warning about the uploader's own signature
# on the .dsc is expected: that key is not installed).
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main" > "$work/sources.list"
mkdir -p "$work/lists/partial"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")

echo "jemalloc: fetching Debian's source package"
(cd "$work" && apt-get "${apt_opts[@]}" update -qq && apt-get "${apt_opts[@]}" source --download-only -qq jemalloc)
dsc=$(ls "$work"/jemalloc_*.dsc | head -n 1)
(cd "$work" && dpkg-source -x "$dsc" src >/dev/null)

echo "jemalloc: building into $prefix"
(cd "$work/src" &&
  ./configure --disable-initial-exec-tls --with-jemalloc-prefix=je_ --with-pic \
    --disable-shared --disable-cxx --prefix="$prefix" > "$work/configure.log" 2>&1 &&
  make -j"$(nproc)" lib/libjemalloc_pic.a > "$work/make.log" 2>&1 &&
  make install_include >> "$work/make.log" 2>&1 &&
  install -D -m 644 lib/libjemalloc_pic.a "$prefix/lib/libjemalloc_pic.a") || {
    tail -n 40 "$work"/*.log >&2
    exit 1
  }

#!/usr/bin/env bash
# Prepares a fresh Debian machine and builds the project (Release).
# Idempotent: installs only missing packages; the build makes jemalloc once
# (cmake/Jemalloc.cmake).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install_packages.sh"
"$root/scripts/build_release.sh"

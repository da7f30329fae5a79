#!/usr/bin/env bash
# The main job: set up and build, then run the end-to-end example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh"
"$root/build/release/examples/commit_rows"

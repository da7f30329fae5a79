#!/usr/bin/env bash
# The main job: set up and build, then run the end-to-end examples: the C++
# commitment example, then mining and plain-proof verification through the
# Python module.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh"
"$root/build/release/examples/commit_rows"
PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 "$root/examples/mine_and_verify.py"

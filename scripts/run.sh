#!/usr/bin/env bash
# The main job: set up and build, then run the end-to-end examples: the C++
# commitment example, then mining, plain-proof verification and a
# zero-knowledge proof of a mined block through the Python module.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/bootstrap.sh"
"$root/build/release/examples/commit_rows"
PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 "$root/examples/mine_and_verify.py"
PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 "$root/examples/prove_and_verify.py"

"""Shared helpers of the lumra_mining tests.

The module under test is the one on PYTHONPATH (scripts/test.sh points it at
build/release/lumra_mining, then at the sanitizer build in build/asan with the
sanitizer runtimes preloaded). Tests that depend on process-wide start-up state
(environment variables read at import) run the interpreter in a subprocess.
"""
import os
import subprocess
import sys

import pytest

# The module installs its test-only hooks (lumra_mining._testing) only when
# asked at import; subprocesses inherit the request.
os.environ["LUMRA_TEST_HOOKS"] = "1"

import lumra_mining  # noqa: E402


def run_python(code, env_overrides=None, timeout=120):
    """Runs `code` in a fresh interpreter that imports the same module."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(lumra_mining.__file__)
    for key, value in (env_overrides or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=timeout)


@pytest.fixture(scope="session")
def module_path():
    return lumra_mining.__file__


def requires(*names):
    """Skips a test when this build of the module lacks one of `names`."""
    missing = [n for n in names if not hasattr(lumra_mining, n)]
    return pytest.mark.skipif(bool(missing), reason=f"not in this build: {', '.join(missing)}")


# The sanitizer build of the module keeps the shared C++ runtime and lets the
# preloaded sanitizer allocate: it has no private runtime to check.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")
private_runtime = pytest.mark.skipif(SANITIZED, reason="sanitizer build: no private C++ runtime or allocator")


# Tests that prove: several GB and minutes each. They run in the Release pass
# only; the sanitizer pass covers the same binding code through the fast tests.
slow = pytest.mark.skipif(SANITIZED, reason="sanitizer build: zero-knowledge proving is too heavy here")


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: proves end to end (Release pass only)")

"""Import, module attributes, worker-pool size and the shape of the binary."""
import os
import re
import subprocess

import pytest

import lumra_mining
from conftest import private_runtime, run_python


EXPECTED_CONSTANTS = [
    ("__version__", "0.3.1"),
    ("MERKLE_LEAF_SIZE", 1024),
    ("PUBLICDATA_SIZE", 164),
    ("MIN_MOE_PUBLICDATA_SIZE", 199),
    ("PUBLICDATA_MAX_SIZE", 4807),
    ("PENALTY_BASE_RANK", 128),
    ("V1_PUBLICDATA_SIZE", 164),
    ("CERT_VERSION_ZK_DENSE", 1),
    ("CERT_VERSION_ZK_MOE", 2),
    ("CERT_VERSION_ZK_V3", 3),
]


def test_constants_have_their_values_and_types():
    for name, value in EXPECTED_CONSTANTS:
        attr = getattr(lumra_mining, name)
        assert attr == value, name
        assert type(attr) is type(value), name


def test_constants_are_added_in_order():
    names = [n for n in vars(lumra_mining) if n in dict(EXPECTED_CONSTANTS)]
    assert names == [n for n, _ in EXPECTED_CONSTANTS]


def test_module_doc_is_empty():
    assert lumra_mining.__doc__ == ""
    assert lumra_mining.__name__ == "lumra_mining"


def pool_size(env):
    """Imports the module in a subprocess and reads the pool size it logs."""
    overrides = {"LUMRA_LOG": "lumra_mining=debug", "LUMRA_NUM_THREADS": None}
    overrides.update(env)
    result = run_python("import lumra_mining", overrides)
    assert result.returncode == 0, result.stderr
    found = re.findall(r"worker pool: (\d+) threads", result.stderr)
    assert len(found) == 1, result.stderr
    return int(found[0])


@pytest.mark.parametrize("text", [None, "", "abc", "-1", " 4", "4 ", "4.0", "+", "-", "1_0",
                                  "18446744073709551616"])
def test_unusable_thread_count_gives_six_workers(text):
    assert pool_size({} if text is None else {"LUMRA_NUM_THREADS": text}) == 6


@pytest.mark.parametrize("text", ["8", "+8", "0008"])
def test_thread_count_is_read_as_decimal(text):
    assert pool_size({"LUMRA_NUM_THREADS": text}) == 8


def test_thread_count_zero_uses_one_worker_per_processor():
    assert pool_size({"LUMRA_NUM_THREADS": "0"}) == os.cpu_count()


def test_impossible_pool_fails_the_import_with_the_panic_exception():
    code = (
        "try:\n"
        "    import lumra_mining\n"
        "except Exception as e:\n"
        "    print('plain exception', type(e).__name__)\n"
        "except BaseException as e:\n"
        "    print(type(e).__name__, '|', e)\n"
    )
    result = run_python(code, {"LUMRA_NUM_THREADS": "18446744073709551615"})
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("PanicException | "), result.stdout
    assert "global worker pool failed to initialise" in result.stdout


def test_second_import_returns_the_same_module():
    code = (
        "import sys, lumra_mining as first\n"
        "del sys.modules['lumra_mining']\n"
        "import lumra_mining as second\n"
        "print(first is second, second.__version__)\n"
    )
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "0.3.1"]


def test_second_interpreter_cannot_import_it():
    code = (
        "import lumra_mining, _xxsubinterpreters as si\n"
        "i = si.create()\n"
        "try:\n"
        "    si.run_string(i, 'import lumra_mining')\n"
        "except si.RunFailedError as e:\n"
        "    print(e)\n"
    )
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    assert "ImportError" in result.stdout


def test_logger_filter_and_style_come_from_the_environment():
    # The worker-pool line is logged at debug level: hidden by default.
    quiet = run_python("import lumra_mining", {"LUMRA_LOG": None, "LUMRA_NUM_THREADS": None})
    assert quiet.returncode == 0 and "worker pool" not in quiet.stderr
    plain = run_python("import lumra_mining", {"LUMRA_LOG": "debug", "LUMRA_LOG_STYLE": "never"})
    assert "worker pool: 6 threads" in plain.stderr and "\x1b[" not in plain.stderr
    coloured = run_python("import lumra_mining", {"LUMRA_LOG": "debug", "LUMRA_LOG_STYLE": "always"})
    assert "\x1b[" in coloured.stderr


def readelf(module_path, *flags):
    return subprocess.run(["readelf", *flags, module_path], capture_output=True, text=True,
                          check=True).stdout


@private_runtime
def test_module_exports_only_its_entry_point(module_path):
    symbols = readelf(module_path, "--dyn-syms", "-W")
    exported = set()
    for line in symbols.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) >= 8 and fields[6] != "UND" and fields[4] in ("GLOBAL", "WEAK"):
            exported.add(fields[7])
    assert exported == {"PyInit_lumra_mining"}


@private_runtime
def test_module_carries_its_own_cpp_runtime(module_path):
    # Memory owned by module code is allocated and freed by the module's own
    # allocator only if no shared C++ library that allocates on the module's
    # behalf is linked (libstdc++, fmt and spdlog are part of the module; a
    # C++ library added later must be linked statically as well).
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf(module_path, "-d"))
    for library in needed:
        assert not re.match(r"lib(stdc\+\+|fmt|spdlog|crypto\+\+|cryptopp|boost_\w+)\.so", library), needed
    assert any(library.startswith("libtbb.so") for library in needed)


@private_runtime
def test_operator_new_and_delete_are_the_modules_own(module_path):
    # The replacement operators are defined inside the module and local to it,
    # so module code allocates from its private jemalloc and nothing outside
    # the module is affected.
    symbols = {}
    for line in readelf(module_path, "-sW").splitlines():
        fields = line.split()
        if len(fields) >= 8:
            symbols.setdefault(fields[7], set()).add((fields[4], fields[6]))
    for name in ("_Znwm", "_Znam", "_ZdlPv", "_ZdlPvm", "_ZnwmSt11align_val_t", "_ZdlPvmSt11align_val_t",
                 "je_mallocx", "je_sdallocx"):
        assert name in symbols, name
        assert all(bind == "LOCAL" and index != "UND" for bind, index in symbols[name]), (name, symbols[name])

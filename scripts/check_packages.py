#!/usr/bin/env python3
"""Fails when the build uses a Debian package that the bootstrap does not install.

A machine where packages were installed by hand configures fine while a fresh
one stops (a package config that asks for another package through
find_package(... REQUIRED), say). This check configures a throw-away build tree
with CMake's trace on, collects every file CMake read and every path it found
(package configs and modules from the trace, libraries, headers and config
folders from the cache), asks dpkg which package owns each, and requires every
owner to be installed by the bootstrap list (scripts/packages.txt) or pulled in
by it through Depends/Pre-Depends (recommends are not installed).

Files no Debian package owns (the project's own, the jemalloc build, a CUDA
toolkit under /usr/local) are not the bootstrap's business and are skipped.

Usage: check_packages.py [build-dir]   (default: build/pkgcheck)
"""

import json
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def listed_packages() -> list[str]:
    lines = (ROOT / "scripts" / "packages.txt").read_text().splitlines()
    return [l.strip() for l in lines if l.strip() and not l.lstrip().startswith("#")]


def dependency_closure(packages: list[str]) -> set[str]:
    """Installed packages reachable from `packages` through Depends/Pre-Depends."""
    out = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--installed", "--no-recommends",
         "--no-suggests", "--no-conflicts", "--no-breaks", "--no-replaces",
         "--no-enhances", *packages],
        check=True, capture_output=True, text=True).stdout
    closure = set(packages)
    for line in out.splitlines():
        if line and not line[0].isspace() and not line.startswith("<"):
            closure.add(line.split(":")[0].strip())
    return closure


def essential_packages() -> set[str]:
    """The base system every Debian machine has (Essential or Priority required)."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package} ${Essential} ${Priority}\n"],
        check=True, capture_output=True, text=True).stdout
    base = set()
    for line in out.splitlines():
        name, essential, priority = (line.split() + ["", "", ""])[:3]
        if essential == "yes" or priority == "required":
            base.add(name)
    return base


def configure_with_trace(build: Path) -> Path:
    trace = build.parent / (build.name + "-trace.json")
    build.mkdir(parents=True, exist_ok=True)
    (build / "CMakeCache.txt").unlink(missing_ok=True)
    subprocess.run(
        ["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
         "-DCMAKE_BUILD_TYPE=Release", "--trace-expand", "--trace-format=json-v1",
         f"--trace-redirect={trace}"],
        check=True, stdout=subprocess.DEVNULL)
    return trace


def used_paths(build: Path, trace: Path) -> set[str]:
    paths = set()
    with trace.open() as f:
        for line in f:
            try:
                record = json.loads(line)
            except json.JSONDecodeError:
                continue
            if "file" in record:
                paths.add(record["file"])
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(("#", "//")) or "=" not in line or ":" not in line:
            continue
        value = line.split("=", 1)[1]
        for item in value.split(";"):
            if item.startswith("/") and os.path.exists(item):
                paths.add(item)
    return {p for p in paths if not Path(p).resolve().is_relative_to(ROOT)}


def dpkg_owners(paths: list[str]) -> dict[str, set[str]]:
    """One dpkg query for many exact paths; paths no package owns are left out."""
    if not paths:
        return {}
    out = subprocess.run(["dpkg-query", "-S", *paths], capture_output=True, text=True).stdout
    wanted = set(paths)
    found: dict[str, set[str]] = {}
    for line in out.splitlines():
        names, _, owned = line.partition(": ")
        owned = owned.strip()
        if owned in wanted and not names.startswith("diversion"):
            found.setdefault(owned, set()).update(
                n.strip().split(":")[0] for n in names.split(","))
    return found


def owners(paths: set[str]) -> dict[str, set[str]]:
    """Package owners of each path; a folder shared by several packages says nothing.

    Debian 12 merges /lib into /usr/lib, but dpkg records some files under
    their /lib name and some links under a resolved name, so both are tried."""
    def alternates(path: str) -> list[str]:
        names = [path, os.path.realpath(path)]
        names += [n[len("/usr"):] for n in names if n.startswith("/usr/")]
        return list(dict.fromkeys(names))

    by_name = dpkg_owners(sorted({a for p in paths for a in alternates(p)}))
    result: dict[str, set[str]] = {}
    for path in paths:
        for name in alternates(path):
            if name in by_name:
                if not (os.path.isdir(path) and len(by_name[name]) > 1):
                    result[path] = by_name[name]
                break
    return result


def main() -> int:
    build = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "pkgcheck"
    allowed = dependency_closure(listed_packages()) | essential_packages()
    trace = configure_with_trace(build)
    uncovered: dict[str, list[str]] = {}
    for path, packages in owners(used_paths(build, trace)).items():
        if not packages & allowed:
            for package in packages:
                uncovered.setdefault(package, []).append(path)
    trace.unlink(missing_ok=True)
    if uncovered:
        print("check_packages: the build uses Debian packages that scripts/packages.txt "
              "does not install (add them there):")
        for package, files in sorted(uncovered.items()):
            print(f"  {package}: {', '.join(sorted(files)[:3])}")
        return 1
    print("check_packages: every Debian package the configuration uses is installed by the bootstrap")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The module SDK: what a project of its own needs to build, test and
validate a module library for both builds, laid out as this tree is, so
that the CMake package finds its parts where a checkout has them:

  cmake/            the package (find_package(ModuleFramework CONFIG)), the
                    toolchain files, the export map, the version resource
                    template, the Wine runner
  framework/        the framework's headers and sources, framework/abi/
  tests/support/    the recording host and the part driver
  dist/linux/modhost, dist/win32/modhost.exe, dist/linux/modhost.1
  examples/<name>/  each example, a project of its own
  LICENSE.txt, README.md (the guide to adding a module)

scripts/release puts it in dist/release/module-sdk-<version>.zip; on its
own this script writes one from any modhost builds, for a test:

  scripts/module_sdk.py OUT.zip LINUX_MODHOST WIN32_MODHOST
"""
import importlib.machinery
import os
import sys
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The package's files in cmake/; the rest of that folder is the tree's own build.
CMAKE_FILES = ("ModuleFrameworkConfig.cmake", "module_library.cmake", "module_tests.cmake",
               "version_resource.cmake", "version.rc.in", "module_exports.map", "include_layers.cmake",
               "toolchain-linux-i386.cmake", "toolchain-mingw-i686.cmake", "wine-run")
PROGRAMS = ("wine-run", "modhost", "modhost.exe")


def folder_files(root, folder):
    """(name in the SDK, path) for every file under root/folder, in a fixed order."""
    found = []
    for base, dirs, names in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(names):
            if not name.startswith("."):
                path = os.path.join(base, name)
                found.append((os.path.relpath(path, root).replace(os.sep, "/"), path))
    return found


def files(root, linux_modhost, win32_modhost, manual):
    """(name in the SDK, path, executable) for every file of the SDK."""
    listed = [(f"cmake/{n}", os.path.join(root, "cmake", n)) for n in CMAKE_FILES]
    for folder in ("framework", os.path.join("tests", "support"), "examples"):
        listed += folder_files(root, folder)
    listed += [("dist/linux/modhost", linux_modhost), ("dist/linux/modhost.1", manual),
               ("dist/win32/modhost.exe", win32_modhost),
               ("README.md", os.path.join(root, "docs", "adding-a-module.md")),
               ("LICENSE.txt", os.path.join(root, "LICENSE"))]
    return [(name, path, os.path.basename(name) in PROGRAMS) for name, path in listed]


def release_module():
    # The release's archive writer, so that the SDK is made as its archives are.
    path = os.path.join(ROOT, "scripts", "release")
    module = types.ModuleType("release")
    module.__file__ = path
    importlib.machinery.SourceFileLoader("release", path).exec_module(module)
    return module


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    out, linux_modhost, win32_modhost = sys.argv[1:]
    release = release_module()
    folder = os.path.splitext(os.path.basename(out))[0]
    manual = os.path.join(ROOT, "docs", "modhost.1")
    entries = release.contents(files(ROOT, linux_modhost, win32_modhost, manual))
    release.write_zip(out, folder, entries, release.source_date())


if __name__ == "__main__":
    main()

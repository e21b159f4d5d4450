# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Build backend for the Python binding: builds the shared libraries of the
surrounding source tree with CMake (the classic one, the Kalman estimator's
and the replay library under the arrays) and writes a wheel holding the `tavrixalg` package with the
libraries beside its modules, where the loaders look first.

Standard library only, so that pip needs no package index to build it. The
wheel is tagged for any Python 3 (the binding uses ctypes, no extension
module) and, on Linux, for the oldest glibc whose symbols its libraries use
(manylinux.py reads them from the libraries); elsewhere for this machine's
platform. The libraries go in stripped, with the licence beside the metadata.

The source distribution (build_sdist) carries the whole source tree under
native/, since the libraries are built from it.
"""

import base64
import hashlib
import os
import re
import shutil
import io
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# In a source distribution the tree is inside it, under native/; in the
# repository this folder (python/) is inside the tree.
SOURCE_TREE = os.path.join(HERE, "native") if os.path.isfile(os.path.join(HERE, "native", "CMakeLists.txt")) \
    else os.path.dirname(HERE)
PACKAGE = "tavrixalg"
LICENCE = "MIT"
SUMMARY = "Python binding of TavrixAlg: orientation of a small sensor unit from its raw samples"


def _version():
    with open(os.path.join(SOURCE_TREE, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
        match = re.search(r"project\(TavrixAlg VERSION ([0-9.]+)", cmake_lists.read())
    if not match:
        raise RuntimeError("no project version in " + os.path.join(SOURCE_TREE, "CMakeLists.txt"))
    # The package answers __version__ without its metadata, so the two must agree.
    with open(os.path.join(HERE, PACKAGE, "_version.py"), encoding="utf-8") as version_file:
        package = re.search(r'__version__ = "([0-9.]+)"', version_file.read())
    if not package or package.group(1) != match.group(1):
        raise RuntimeError(f"{PACKAGE}/_version.py does not say version {match.group(1)} as CMakeLists.txt does")
    return match.group(1)


def _platform_tag(libraries):
    if sys.platform.startswith("linux"):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import manylinux  # pylint: disable=import-outside-toplevel

        tag, faults = manylinux.earned_tag(list(libraries.values()))
        if faults:
            raise RuntimeError("the libraries cannot go into a manylinux wheel: " + "; ".join(faults))
        return tag
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _stripped(libraries, work):
    """Copies of the libraries without symbol table and debugging sections (the exports stay)."""
    if sys.platform == "win32" or sys.platform == "darwin":
        return libraries
    strip = shutil.which("strip")
    if strip is None:
        raise RuntimeError("strip (binutils) is needed to build the wheel")
    stripped = {}
    os.makedirs(os.path.join(work, "stripped"), exist_ok=True)
    for name, path in libraries.items():
        copy = os.path.join(work, "stripped", name)
        shutil.copyfile(path, copy)
        subprocess.run([strip, "--strip-unneeded", copy], check=True)
        stripped[name] = copy
    return stripped


# CMake target and the file name the binding's loader looks for.
if sys.platform == "win32":
    LIBRARIES = {"tavrixalg": "TavrixAlg.dll", "tavrixalg_kalman": "libtavrixalg_kalman.dll"}
elif sys.platform == "darwin":
    LIBRARIES = {"tavrixalg": "libtavrixalg.dylib", "tavrixalg_kalman": "libtavrixalg_kalman.dylib",
                 "tavrixalg_replay": "libtavrixalg_replay.dylib"}
else:
    LIBRARIES = {"tavrixalg": "libtavrixalg.so", "tavrixalg_kalman": "libtavrixalg_kalman.so",
                 "tavrixalg_replay": "libtavrixalg_replay.so"}


def _build_libraries(work):
    """The shared libraries built from the source tree into `work`: {file name: path}."""
    build = os.path.join(work, "cmake")
    # The sources are named through a link beside the build folder: two builds
    # of the same sources (the wheel from the tree and from its source
    # distribution, wherever pip unpacked that) then compile with the same
    # relative paths, and a compiler cache with a base folder above both
    # gives the second build the first one's objects.
    source = os.path.join(work, "source")
    try:
        os.symlink(SOURCE_TREE, source, target_is_directory=True)
    except OSError:
        source = SOURCE_TREE
    configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DTAVRIX_BUILD_TESTS=OFF", "-DTAVRIX_BUILD_TOOLS=OFF",
                 f"-DTAVRIX_BUILD_REPLAY_LIBRARY={'OFF' if sys.platform == 'win32' else 'ON'}"]
    compile_ = ["cmake", "--build", build, "--target", *LIBRARIES, "-j", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)]
    for command in (configure, compile_):
        print("tavrix_wheel:", " ".join(command), file=sys.stderr)
        subprocess.run(command, check=True, stdout=sys.stderr)
    built = {}
    for folder, _, files in os.walk(build):
        for name in LIBRARIES.values():
            if name in files:
                built[name] = os.path.realpath(os.path.join(folder, name))
    missing = [name for name in LIBRARIES.values() if name not in built]
    if missing:
        raise RuntimeError("the build made no " + ", ".join(missing))
    return built


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {PACKAGE}\nVersion: {version}\nSummary: {SUMMARY}\n"
            f"License: {LICENCE}\nClassifier: License :: OSI Approved :: MIT License\nRequires-Python: >=3.8\n")


def _licence_text():
    with open(os.path.join(SOURCE_TREE, "LICENSE"), "rb") as licence:
        return licence.read()


def _write_wheel(directory, libraries):
    version = _version()
    tag = f"py3-none-{_platform_tag(libraries)}"
    name = f"{PACKAGE}-{version}-{tag}.whl"
    dist_info = f"{PACKAGE}-{version}.dist-info"
    entries = []
    package_dir = os.path.join(HERE, PACKAGE)
    for module in sorted(os.listdir(package_dir)):
        if module.endswith(".py") or module == "py.typed":
            with open(os.path.join(package_dir, module), "rb") as source:
                entries.append((f"{PACKAGE}/{module}", source.read(), 0o644))
    for file_name, path in sorted(libraries.items()):
        with open(path, "rb") as built:
            entries.append((f"{PACKAGE}/{file_name}", built.read(), 0o755))
    entries.append((f"{dist_info}/METADATA", _metadata(version).encode(), 0o644))
    entries.append((f"{dist_info}/LICENSE", _licence_text(), 0o644))
    wheel_file = f"Wheel-Version: 1.0\nGenerator: tavrix_wheel\nRoot-Is-Purelib: false\nTag: {tag}\n"
    entries.append((f"{dist_info}/WHEEL", wheel_file.encode(), 0o644))
    record = [_record_line(path, data) for path, data, _ in entries] + [f"{dist_info}/RECORD,,"]
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode(), 0o644))

    return _write_zip(os.path.join(directory, name), entries)


def _write_zip(final, entries):
    """Written beside its final name and moved there whole."""
    partial = final + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data, mode in entries:
            info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    os.replace(partial, final)
    return os.path.basename(final)


def _tree_files():
    """The files of the source tree: those git knows, or all of them in an unpacked sdist."""
    try:
        listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                                cwd=SOURCE_TREE, check=True, capture_output=True).stdout.decode().split("\0")
        return sorted(f for f in listed if f and os.path.isfile(os.path.join(SOURCE_TREE, f)))
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, dirs, files in os.walk(SOURCE_TREE):
            dirs[:] = [d for d in dirs if d not in ("build", ".git", "__pycache__")]
            found += [os.path.relpath(os.path.join(folder, f), SOURCE_TREE) for f in files]
        return sorted(found)


def _write_sdist(directory):
    """tavrixalg-VERSION.tar.gz: the binding's folder at the top, the whole tree under native/."""
    version = _version()
    root = f"{PACKAGE}-{version}"
    final = os.path.join(directory, root + ".tar.gz")
    partial = final + ".part"

    def add(archive, name, data, mode=0o644):
        info = tarfile.TarInfo(f"{root}/{name}")
        info.size, info.mode, info.mtime = len(data), mode, 946684800
        archive.addfile(info, io.BytesIO(data))

    with tarfile.open(partial, "w:gz", format=tarfile.PAX_FORMAT) as archive:
        add(archive, "PKG-INFO", _metadata(version).encode())
        for relative in _tree_files():
            path = os.path.join(SOURCE_TREE, relative)
            with open(path, "rb") as f:
                data = f.read()
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            add(archive, f"native/{relative}", data, mode)
            if relative.startswith("python/") and not relative.startswith("python/tests/"):
                add(archive, relative[len("python/"):], data, mode)
    os.replace(partial, final)
    return os.path.basename(final)


# The hooks pip calls (PEP 517).

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = f"{PACKAGE}-{_version()}.dist-info"
    os.makedirs(os.path.join(metadata_directory, dist_info), exist_ok=True)
    with open(os.path.join(metadata_directory, dist_info, "METADATA"), "w", encoding="utf-8") as metadata:
        metadata.write(_metadata(_version()))
    return dist_info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    work = tempfile.mkdtemp(prefix="tavrix-wheel-")
    try:
        return _write_wheel(wheel_directory, _stripped(_build_libraries(work), work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    return _write_sdist(sdist_directory)

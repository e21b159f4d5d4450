"""Build backend for the Python binding: builds the shared libraries of the
surrounding source tree with CMake (the classic one and the Kalman
estimator's) and writes a wheel holding the `tavrixalg` package with the
libraries beside its modules, where the loaders look first.

Standard library only, so that pip needs no package index to build it. The
wheel is tagged for this machine's platform (it carries native code) and for
any Python 3 (the binding uses ctypes, no extension module).
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_TREE = os.path.dirname(HERE)
PACKAGE = "tavrixalg"
SUMMARY = "Python binding of TavrixAlg: orientation of a small sensor unit from its raw samples"


def _version():
    with open(os.path.join(SOURCE_TREE, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
        match = re.search(r"project\(TavrixAlg VERSION ([0-9.]+)", cmake_lists.read())
    if not match:
        raise RuntimeError("no project version in " + os.path.join(SOURCE_TREE, "CMakeLists.txt"))
    return match.group(1)


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


# CMake target and the file name the binding's loader looks for.
if sys.platform == "win32":
    LIBRARIES = {"tavrixalg": "TavrixAlg.dll", "tavrixalg_kalman": "libtavrixalg_kalman.dll"}
elif sys.platform == "darwin":
    LIBRARIES = {"tavrixalg": "libtavrixalg.dylib", "tavrixalg_kalman": "libtavrixalg_kalman.dylib"}
else:
    LIBRARIES = {"tavrixalg": "libtavrixalg.so", "tavrixalg_kalman": "libtavrixalg_kalman.so"}


def _build_libraries(work):
    """The shared libraries built from the source tree into `work`: {file name: path}."""
    build = os.path.join(work, "cmake")
    configure = ["cmake", "-S", SOURCE_TREE, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                 "-DTAVRIX_BUILD_TESTS=OFF", "-DTAVRIX_BUILD_TOOLS=OFF"]
    compile_ = ["cmake", "--build", build, "--target", *LIBRARIES, "-j", "4"]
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
    return f"Metadata-Version: 2.1\nName: {PACKAGE}\nVersion: {version}\nSummary: {SUMMARY}\nRequires-Python: >=3.8\n"


def _write_wheel(directory, libraries):
    version = _version()
    tag = f"py3-none-{_platform_tag()}"
    name = f"{PACKAGE}-{version}-{tag}.whl"
    dist_info = f"{PACKAGE}-{version}.dist-info"
    entries = []
    package_dir = os.path.join(HERE, PACKAGE)
    for module in sorted(os.listdir(package_dir)):
        if module.endswith(".py"):
            with open(os.path.join(package_dir, module), "rb") as source:
                entries.append((f"{PACKAGE}/{module}", source.read(), 0o644))
    for file_name, path in sorted(libraries.items()):
        with open(path, "rb") as built:
            entries.append((f"{PACKAGE}/{file_name}", built.read(), 0o755))
    entries.append((f"{dist_info}/METADATA", _metadata(version).encode(), 0o644))
    wheel_file = f"Wheel-Version: 1.0\nGenerator: tavrix_wheel\nRoot-Is-Purelib: false\nTag: {tag}\n"
    entries.append((f"{dist_info}/WHEEL", wheel_file.encode(), 0o644))
    record = [_record_line(path, data) for path, data, _ in entries] + [f"{dist_info}/RECORD,,"]
    entries.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode(), 0o644))

    # Written beside its final name and moved there whole.
    final = os.path.join(directory, name)
    partial = final + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data, mode in entries:
            info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    os.replace(partial, final)
    return name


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
        return _write_wheel(wheel_directory, _build_libraries(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)

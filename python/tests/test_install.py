"""The package as users install it: by the CMake install into a prefix
(finding the libVela_ML.so of that install) and by pip."""
import os
import shutil
import subprocess
import sys

import pytest

USE = """
import os, vela
from vela import _native
print(_native.find_library())
with vela.Library() as lib:
    print(len(lib.voices()), len(lib.synthesize("Installed.")) > 0)
"""


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("VELA_LIBRARY", "PYTHONPATH")}
    env.update(extra)
    return env


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    build = os.environ.get("VELA_BUILD_DIR")
    if not build:
        pytest.skip("VELA_BUILD_DIR names no build tree")
    where = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", str(where)], check=True, capture_output=True)
    return where


def test_cmake_install_finds_its_own_library(prefix, tmp_path):
    site = prefix / "lib/python3/dist-packages"
    assert (site / "vela/__init__.py").is_file() and (site / "vela/_install.py").is_file()
    r = subprocess.run([sys.executable, "-c", USE], env=clean_env(PYTHONPATH=str(site)), cwd=tmp_path,
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    found, result = r.stdout.splitlines()
    assert os.path.realpath(found).startswith(os.path.realpath(prefix)) and found.endswith("libVela_ML.so")
    # Without a path the installed Vela.cfg names the bundled voices.
    assert result == "28 True"


def test_pip_install_without_network(prefix, tmp_path):
    source = tmp_path / "src"
    shutil.copytree(os.path.join(os.path.dirname(__file__), ".."), source,
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    target = tmp_path / "target"
    r = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                        "--quiet", "--target", str(target), str(source)],
                       env=clean_env(), capture_output=True, text=True, timeout=300)
    assert r.returncode == 0, r.stderr
    library = next(prefix.rglob("libVela_ML.so"))
    r = subprocess.run([sys.executable, "-c", USE], env=clean_env(PYTHONPATH=str(target), VELA_LIBRARY=str(library)),
                       cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines()[1] == "28 True"

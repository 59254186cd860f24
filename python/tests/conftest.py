"""Runs the tests against the library named by $VELA_LIBRARY (the build
tree's, set by CTest) with the voices of $VELA_TEST_VOICES.

The library is used through a private copy in a temporary folder with a
Vela.cfg of its own, so the tests' log lines go there and nothing else
that uses the build tree's library shares its configuration.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

import pytest

os.environ["VELA_AUDIO_DEVICE"] = "null"
_here = Path(__file__).resolve().parent
sys.path.insert(0, str(_here.parent))
sys.path.insert(0, str(_here))

_built = os.environ.get("VELA_LIBRARY")
VOICES = os.environ.get("VELA_TEST_VOICES")
if not _built or not VOICES:
    raise pytest.UsageError("set VELA_LIBRARY (libVela_ML.so) and VELA_TEST_VOICES (the voice directory), "
                            "or run the tests through ctest")
_private = Path(tempfile.mkdtemp(prefix="vela-py-"))
for name in ("libVela_ML.so", "libVela_Audio.so"):
    shutil.copy2(Path(_built).parent / name, _private / name)
(_private / "Vela.cfg").write_text(
    "[SOFTWARE\\Corvana\\Vela4_Professional]\n"
    f"LibPath4={VOICES}\nLogLevel=1\nLogFileName={_private / 'vela.log'}\n"
    # A code page other than the one the package sends: it must not matter.
    "CodePage=936\n")
os.environ["VELA_LIBRARY"] = str(_private / "libVela_ML.so")
LIBRARY_DIR = _private

import vela  # noqa: E402


def pytest_unconfigure(config):
    shutil.rmtree(_private, ignore_errors=True)


@pytest.fixture(scope="session")
def lib():
    with vela.Library(VOICES) as library:
        yield library


@pytest.fixture
def no_sessions_left(lib):
    """Fails a test that leaves a synthesis session open."""
    yield
    assert lib.open_sessions == 0


@pytest.fixture(scope="session")
def english(lib):
    return lib.find_voice(lang="en-US", gender="female")


class Recorder:
    """Collects events from any thread; tests wait for a state, not a time."""

    def __init__(self):
        self.events = []
        self._cond = threading.Condition()

    def __call__(self, event):
        with self._cond:
            self.events.append(event)
            self._cond.notify_all()

    def wait_for(self, predicate, timeout=60):
        with self._cond:
            assert self._cond.wait_for(lambda: predicate(self.events), timeout), self.events
        return self.events

    def kinds(self):
        return [e.kind for e in self.events]


@pytest.fixture
def recorder():
    return Recorder()


def run_python(*args, code=None, env=None, cwd=None):
    """Runs python3 (this interpreter) with the tests' environment."""
    full_env = dict(os.environ, PYTHONPATH=str(_here.parent))
    full_env.update(env or {})
    cmd = [sys.executable] + (["-c", code] if code is not None else []) + list(args)
    return subprocess.run(cmd, env=full_env, cwd=cwd, capture_output=True, text=True, timeout=120)


@pytest.fixture
def python():
    return run_python

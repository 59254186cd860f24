"""python3 -m vela as a user runs it."""
import os
import wave


def test_speak_into_a_file(python, tmp_path):
    out = tmp_path / "x.wav"
    r = python("-m", "vela", "--lib", os.environ["VELA_TEST_VOICES"], "speak", "Hello", "from", "Python.",
               "-o", str(out), "--lang", "en-GB", "--gender", "male", "--speed", "7")
    assert r.returncode == 0, r.stderr
    with wave.open(str(out)) as w:
        assert w.getframerate() == 16000 and w.getnframes() > 4000


def test_speak_on_the_null_device_and_list_voices(python):
    r = python("-m", "vela", "--lib", os.environ["VELA_TEST_VOICES"], "speak", "Hi.")
    assert r.returncode == 0, r.stderr
    r = python("-m", "vela", "--lib", os.environ["VELA_TEST_VOICES"], "voices")
    assert r.returncode == 0 and len(r.stdout.splitlines()) == 28 and "Mandarin Female" in r.stdout


def test_failures_name_the_error(python, tmp_path):
    r = python("-m", "vela", "--lib", os.environ["VELA_TEST_VOICES"], "speak", "Hi", "--voice", "Nobody",
               "-o", str(tmp_path / "x.wav"))
    assert r.returncode == 1 and "ERR_NOVOICE (24)" in r.stderr
    r = python("-m", "vela", "speak")
    assert r.returncode == 2

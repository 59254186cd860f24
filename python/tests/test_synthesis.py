"""Synthesis to bytes, WAVE data, numpy arrays and files, and the errors
of bad input."""
import struct
import subprocess
import wave

import pytest

import vela

TEXT = "Hello there, and welcome to Vela."


def test_synthesize_gives_16_bit_audio_of_the_text(lib, english, no_sessions_left):
    audio = lib.synthesize(TEXT, voice=english)
    assert len(audio) % 2 == 0 and 1.0 < vela.FORMATS[0].duration(len(audio)) < 5.0
    assert any(audio)
    # Slower speech lasts longer.
    slow = lib.synthesize(TEXT, voice=english, speed=0)
    assert len(slow) > 1.5 * len(audio)


@pytest.mark.parametrize("fmt", list(vela.FORMATS), ids=lambda f: f.name)
def test_every_format_carries_the_same_duration(lib, english, fmt):
    reference = vela.FORMATS[0].duration(len(lib.synthesize(TEXT, voice=english)))
    audio = lib.synthesize(TEXT, voice=english, format=fmt.number)
    assert fmt.duration(len(audio)) == pytest.approx(reference, rel=0.1)
    assert vela.audio_format(fmt.name) == fmt


def test_wave_bytes_read_back(lib, english, tmp_path):
    data = lib.synthesize(TEXT, voice=english, format="pcm16-8k", wav=True)
    path = tmp_path / "a.wav"
    path.write_bytes(data)
    with wave.open(str(path)) as w:
        assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (8000, 2, 1)
        assert w.getnframes() == (len(data) - 44) // 2


def test_g711_wave_header():
    header = vela.wave_header("ulaw", 800)
    assert len(header) == 46 and header[:4] == b"RIFF" and header[36:38] == b"\0\0"
    assert struct.unpack_from("<IHHII", header, 16) == (18, 7, 1, 8000, 8000)
    assert struct.unpack_from("<I", header, 42)[0] == 800
    with pytest.raises(vela.VelaError) as e:
        vela.wave_header("vox8k", 10)
    assert e.value.name == "ERR_FORMAT"


def test_numpy_array_of_the_audio(lib, english):
    numpy = pytest.importorskip("numpy")
    audio = lib.synthesize(TEXT, voice=english)
    samples = vela.as_array(audio)
    assert samples.dtype == numpy.int16 and len(samples) == len(audio) // 2
    assert samples.tobytes() == audio
    assert vela.as_array(b"\x01\x02", "alaw").dtype == numpy.uint8
    assert len(lib.synthesize_array(TEXT, voice=english, format=6)) > 8000


def test_the_package_works_without_numpy(python):
    r = python(code="""
import sys
sys.modules["numpy"] = None  # as if it were not installed
import vela, os
with vela.Library(os.environ["VELA_TEST_VOICES"]) as lib:
    audio = lib.synthesize("Hello.")
    print(len(audio) > 0, vela.numpy_available())
    try:
        vela.as_array(audio)
    except ImportError as e:
        print("ImportError")
""")
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["True", "False", "ImportError"]


@pytest.mark.parametrize("fmt, wav, header", [(0, True, 44), (3, True, 46), (6, False, 0), (2, True, 0)])
def test_to_file_writes_what_synthesize_gives(lib, english, tmp_path, fmt, wav, header, no_sessions_left):
    path = tmp_path / "out.audio"
    lib.to_file(TEXT, path, format=fmt, wav=wav, voice=english)
    data = path.read_bytes()
    expected = len(lib.synthesize(TEXT, voice=english, format=fmt))
    assert len(data) - header == pytest.approx(expected, rel=0.1)
    if header:
        assert data[:4] == b"RIFF" and struct.unpack_from("<I", data, header - 4)[0] == len(data) - header


def test_to_file_reads_back_with_soxi(lib, english, tmp_path):
    path = tmp_path / "hello.wav"
    lib.to_file(TEXT, path, voice=english)
    try:
        r = subprocess.run(["soxi", "-r", str(path)], capture_output=True, text=True)
    except FileNotFoundError:
        pytest.skip("soxi is not installed")
    assert r.stdout.strip() == "16000"


@pytest.mark.parametrize("call, kwargs, name", [
    ("synthesize", dict(text="Hi", format=11), "ERR_FORMAT"),
    ("synthesize", dict(text="Hi", format="mp3"), "ERR_FORMAT"),
    ("synthesize", dict(text="Hi\0there"), "ERR_INVALIDPARAM"),
    ("synthesize", dict(text="bad \udc80 surrogate"), "ERR_INVALIDPARAM"),
    ("synthesize", dict(text=42), "ERR_INVALIDPARAM"),
    ("synthesize", dict(text=b"\xff\xfe"), "ERR_INVALIDPARAM"),
    ("synthesize", dict(text="Hi", pitch=10), "ERR_INVALIDSETTING"),
    ("synthesize", dict(text="Hi", speed=-1), "ERR_INVALIDSETTING"),
    ("synthesize", dict(text="Hi", volume=70000), "ERR_INVALIDSETTING"),
    ("synthesize", dict(text="Hi", voice="Nobody"), "ERR_NOVOICE"),
    ("synthesize", dict(text="Hi", voice="00000000-0000-0000-0000-000000000000"), "ERR_NOVOICE"),
    ("synthesize", dict(text="<speak>unclosed", ssml=True), "ERR_MARKUP"),
    ("synthesize", dict(text="Hi", markup="html"), "ERR_INVALIDPARAM"),
    ("to_file", dict(text="Hi", path="/nonexistent/dir/x.wav"), "ERR_OPENFILE"),
    ("to_file", dict(text="Hi", path="x\0.wav"), "ERR_INVALIDPARAM"),
    ("to_file", dict(text="Hi", path="/tmp/x.wav", format=99), "ERR_FORMAT"),
])
def test_bad_input_is_an_error_by_name(lib, call, kwargs, name, no_sessions_left):
    with pytest.raises(vela.VelaError) as e:
        getattr(lib, call)(**kwargs)
    assert e.value.name == name
    assert e.value.code == vela.errors.CODES[name]


def test_the_text_reaches_the_library_as_utf8_whatever_its_default(lib):
    # A global code page other than UTF-8 (the private Vela.cfg starts with
    # 936): Chinese and accented text still read right, and the global
    # setting is left alone.
    assert lib._c.Vela_SetParam(0, 936) == 0
    stream = lib.stream("你好。Grüße.", markup="plain")
    words = [e.name for b in stream for e in b.events]
    assert words[0].startswith("你") and "Grüße" in words
    cfg = vela._native.VelaConfig()
    lib._c.Vela_Get(cfg)
    assert cfg.nCodePage == 936

"""The catalogue, voice choice, the library's life and the error table."""
import os
import re
from pathlib import Path

import pytest

import vela
from vela.errors import CODES, ERRORS


def test_voices_languages_and_domains_are_plain_records(lib):
    voices = lib.voices()
    assert len(voices) == 28
    mandarin = next(v for v in voices if v.name == "Mandarin Female")
    assert mandarin.id == "93A47B28-FE41-4E99-9458-7A781484A467"
    assert (mandarin.language, mandarin.gender, mandarin.age) == (2052, "female", "adult")
    assert mandarin.serves_domain(0) and mandarin.engine.endswith("libvela_espeak.so")
    assert lib.voice(mandarin.id.lower()) == mandarin

    english = {lang.value: lang for lang in lib.languages()}[1033]
    assert english.english_name == "English" and "en-US" in english.tags
    assert any(d.value == 0 and d.english_name == "General" for d in lib.domains())


@pytest.mark.parametrize("wish, expected", [
    (dict(lang="en-US", gender="female"), "English US Female"),
    (dict(lang="EN-gb", gender="male"), "English GB Male"),
    (dict(lang=1031, gender=1), "German Male"),
    (dict(lang="German"), "German Female"),          # the higher priority
    (dict(lang="fr", name="French Male"), "French Male"),
    (dict(lang="en-US", gender="male", domain="General"), "English US Male"),
])
def test_find_voice(lib, wish, expected):
    assert lib.find_voice(**wish).name == expected


def test_find_voice_reports_how_far_the_match_went(lib):
    assert lib.find_voice_match()[1] == 4
    voice, level = lib.find_voice_match(lang="ru", gender="neutral")
    assert voice.language == 1049 and level == 0


@pytest.mark.parametrize("wish", [
    dict(lang="xx-YY"), dict(lang=9999), dict(gender="other"), dict(gender=3), dict(lang="en-US", name="Nobody"),
    dict(domain="Nowhere"),
])
def test_find_voice_refuses_with_no_voice(lib, wish):
    with pytest.raises(vela.VelaError) as e:
        lib.find_voice(**wish)
    assert (e.value.name, e.value.code) == ("ERR_NOVOICE", 24)


@pytest.mark.parametrize("wish", [dict(gender=2**32 + 1), dict(lang=-2**40), dict(domain=2**31)])
def test_numbers_beyond_32_bits_are_refused(lib, wish):
    with pytest.raises(vela.VelaError) as e:
        lib.find_voice(**wish)
    assert e.value.name == "ERR_INVALIDPARAM"


@pytest.mark.parametrize("voice_id", ["not-a-guid", "00000000-0000-0000-0000-000000000000", "", "é"])
def test_unknown_voice_ids_are_refused(lib, voice_id):
    with pytest.raises(vela.VelaError) as e:
        lib.voice(voice_id)
    assert e.value.name == "ERR_INVALIDPARAM"


def test_a_second_library_start_and_its_close(lib):
    with vela.Library(os.environ["VELA_TEST_VOICES"]) as second:
        assert len(second.voices()) == 28
    assert second.closed
    with pytest.raises(vela.VelaError) as e:
        second.voices()
    assert e.value.name == "ERR_NOTINIT"
    assert len(lib.voices()) == 28  # the first start is still open


def test_close_refuses_while_a_session_is_open(python):
    # The real end comes with the last close, so in a process of its own.
    r = python(code=f"""
import vela
lib = vela.Library({os.environ["VELA_TEST_VOICES"]!r})
s = lib.stream("Hello there.")
try:
    lib.close()
except vela.VelaError as e:
    print(e.name)
s.stop()
lib.close()
print(lib.closed)
""")
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["ERR_BUSY", "True"]


def test_another_path_while_started_is_refused(lib):
    with pytest.raises(vela.VelaError) as e:
        vela.Library("/nonexistent/voices")
    assert e.value.name == "ERR_ALREADYINIT" and "already started" in str(e.value)
    assert lib.open_sessions == 0 and len(lib.voices()) == 28


def test_a_missing_voice_directory_and_library_file_are_errors(python):
    r = python(code="""
import vela
try:
    vela.Library("/nonexistent/voices")
except vela.VelaError as e:
    print(e.name)
""")
    assert r.returncode == 0 and r.stdout.strip().startswith("ERR_"), r.stderr
    with pytest.raises(vela.VelaError) as e:
        vela.Library(library_file="/nonexistent/libVela_ML.so")
    assert e.value.name == "ERR_CONFIGFILE" and "nonexistent" in str(e.value)


def test_error_carries_name_code_and_call():
    e = vela.VelaError(24, "Vela_FindVoice")
    assert (e.code, e.name, e.call) == (24, "ERR_NOVOICE", "Vela_FindVoice")
    assert str(e) == "Vela_FindVoice: ERR_NOVOICE (24): no such voice, language or domain"
    assert vela.error_name(99) == "ERR_99"


def test_error_table_matches_the_header():
    header = Path(os.environ.get("VELA_SOURCE_DIR", Path(__file__).parents[2])) / "include/vela/vela.h"
    rows = re.findall(r'X\((\d+), (ERR_\w+), "([^"]*)"\)', header.read_text())
    assert rows and {int(c): (n, t) for c, n, t in rows} == ERRORS
    assert CODES["ERR_ABORTED"] == 48

"""Streams: blocks in order with their read positions and events, a stop
from another thread and two threads speaking at once."""
import threading

import pytest

import vela

SSML = ('<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US">'
        'One <mark name="first"/> two, <mark name="zweite Marke"/> three.</speak>')


def events_of(blocks):
    return [e for b in blocks for e in b.events]


def test_words_come_in_order_at_their_places(lib, english, no_sessions_left):
    text = "Hello brave new world. Streams report every word."
    blocks = list(lib.stream(text, voice=english))
    words = events_of(blocks)
    assert [w.name for w in words] == ["Hello", "brave", "new", "world", "Streams", "report", "every", "word"]
    for w in words:
        assert w.kind == "word" and text[w.index:w.index + w.length] == w.name and w.byte_offset == w.index
    times = [w.time for w in words]
    assert times == sorted(times) and times[0] < 0.5
    for b in blocks:
        assert all(0 <= e.audio_offset <= len(b.audio) for e in b.events)
    offsets = [b.offset for b in blocks]
    assert offsets == sorted(offsets) and blocks[-1].position == len(text)
    positions = [b.position for b in blocks]
    assert positions == sorted(positions)


def test_offsets_are_str_indices_in_non_ascii_text(lib, no_sessions_left):
    text = "Grüße aus München, schöne Welt."
    german = lib.find_voice(lang="de", gender="male")
    stream = lib.stream(text, voice=german)
    words = events_of(stream)
    assert [w.name for w in words] == ["Grüße", "aus", "München", "schöne", "Welt"]
    munich = words[2]
    assert munich.index == text.index("München") and munich.byte_offset == len(text[:munich.index].encode())


def test_chinese_words_point_into_the_text(lib, no_sessions_left):
    text = "你好，欢迎使用。"
    words = events_of(lib.stream(text))
    assert words and words[0].index == 0
    for w in words:
        assert text[w.index:w.index + w.length] == w.name and w.length >= 1


def test_marks_carry_their_names_and_come_between_the_words(lib, english, no_sessions_left):
    events = events_of(lib.stream(SSML, voice=english, ssml=True))
    assert [(e.kind, e.name) for e in events] == [
        ("word", "One"), ("mark", "first"), ("word", "two"), ("mark", "zweite Marke"), ("word", "three")]
    for e in events:
        assert SSML[e.index:e.index + len(e.name)] == e.name
    assert [e.time for e in events] == sorted(e.time for e in events)


def test_a_block_gives_its_audio_as_an_array(lib, english):
    pytest.importorskip("numpy")
    block = next(iter(lib.stream("Hello.", voice=english)))
    assert block.array().tobytes() == block.audio and block.time == 0


def test_leaving_a_stream_early_stops_its_session(lib, english, no_sessions_left):
    with lib.stream("One. Two. Three. Four.", voice=english) as s:
        next(s)
        assert lib.open_sessions == 1
    assert s.stopped and list(s) == []


def test_stop_from_another_thread_ends_the_iteration(lib, english, no_sessions_left):
    text = " ".join(["This sentence is long enough to take a while."] * 40)
    stream = lib.stream(text, voice=english)
    first = threading.Event()
    seen = []

    def consume():
        for block in stream:
            seen.append(block)
            first.set()

    t = threading.Thread(target=consume)
    t.start()
    assert first.wait(60)
    stream.stop()
    t.join(60)
    assert not t.is_alive()
    assert stream.stopped and not stream.done
    assert seen and seen[-1].position < len(text)
    stream.stop()  # a second stop does nothing


def test_two_threads_speak_at_once(lib, no_sessions_left):
    texts = {
        "English US Male": "Two threads speak at once, each with a voice of its own.",
        "Mandarin Female": "两个线程同时说话，各用自己的声音。",
    }
    alone = {voice: [w.index for w in events_of(lib.stream(t, voice=voice))] for voice, t in texts.items()}
    assert all(len(words) > 5 for words in alone.values())
    results, errors = {}, []
    start = threading.Barrier(len(texts))

    def speak(voice, text):
        try:
            start.wait()
            for _ in range(3):
                results.setdefault(voice, []).append([w.index for w in events_of(lib.stream(text, voice=voice))])
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=speak, args=item) for item in texts.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    assert not errors
    for voice in texts:
        assert results[voice] == [alone[voice]] * 3


def test_a_failing_stream_is_an_error_by_name(lib, no_sessions_left):
    with pytest.raises(vela.VelaError) as e:
        lib.stream("<speak>not closed", ssml=True)
    assert e.value.name == "ERR_MARKUP" and e.value.call == "Vela_SessionStart"

"""Players on the null device: events in order, pause and resume, stops
from other threads, and errors."""
import threading

import pytest

import vela

LONG = " ".join(["This player keeps talking for quite a while."] * 30)


@pytest.fixture
def player(lib, recorder):
    with vela.Player(lib, on_event=recorder) as p:
        yield p


def test_play_reports_begin_words_sentences_and_end(lib, english, player, recorder):
    text = "Hello brave new world. The player reports every word."
    player.play(text, wait=True, voice=english)
    kinds = recorder.kinds()
    assert kinds[0] == "begin" and kinds[-1] == "end" and recorder.events[-1].result == 0
    words = [e for e in recorder.events if e.kind == "word"]
    assert [w.name for w in words] == ["Hello", "brave", "new", "world", "The", "player", "reports", "every",
                                       "word"]
    assert all(text[w.index:w.index + len(w.name)] == w.name for w in words)
    sentences = [e.index for e in recorder.events if e.kind == "sentence_begin"]
    assert sentences == sorted(sentences) and sentences[-1] == len(text)
    assert player.result == 0 and not player.stopped and player.status == "idle"


def test_marks_are_reported_as_the_audio_reaches_them(lib, english, player, recorder):
    ssml = ('<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US">'
            'Before <mark name="middle"/> after. <mark name="end"/></speak>')
    player.play(ssml, wait=True, voice=english, ssml=True)
    interesting = [(e.kind, e.name) for e in recorder.events if e.kind in ("word", "mark")]
    assert interesting == [("word", "Before"), ("mark", "middle"), ("word", "after"), ("mark", "end")]


def test_pause_resume_and_stop(lib, english, player, recorder):
    player.play(LONG, voice=english)
    recorder.wait_for(lambda events: any(e.kind == "word" for e in events))
    player.pause()
    assert player.status == "paused"
    with pytest.raises(vela.VelaError) as e:
        player.pause()
    assert e.value.name == "ERR_PLAYSTATE"
    player.resume()
    assert player.status == "playing"
    player.stop()
    assert player.status == "idle" and player.stopped and player.wait(0)
    assert "end" not in recorder.kinds()


def test_stop_from_another_thread_ends_a_waiting_play(lib, english, player, recorder):
    done = []
    t = threading.Thread(target=lambda: done.append(player.play(LONG, wait=True, voice=english)))
    t.start()
    recorder.wait_for(lambda events: "begin" in [e.kind for e in events])
    player.stop()
    t.join(60)
    assert not t.is_alive() and done == [None] and player.stopped


def test_a_playing_player_refuses_a_second_text_unless_interrupted(lib, english, player, recorder):
    player.play(LONG, voice=english)
    with pytest.raises(vela.VelaError) as e:
        player.play("Second.")
    assert e.value.name == "ERR_PLAYSTATE"
    assert player.status == "playing"
    player.play("Second text.", interrupt=True, wait=True, voice=english)
    assert player.result == 0 and recorder.events[-1].kind == "end"


def test_two_players_speak_at_once(lib):
    recorders = []
    players = []
    try:
        for voice in ("English US Female", "German Male"):
            events = []
            recorders.append(events)
            players.append(vela.Player(lib, on_event=events.append))
            players[-1].play("Two players on two threads, at the same time.", voice=voice)
        for p in players:
            assert p.wait(60)
    finally:
        for p in players:
            p.close()
    for events in recorders:
        assert events[0].kind == "begin" and events[-1].kind == "end" and events[-1].result == 0


def test_a_callback_may_stop_but_not_close_its_player(lib, english):
    refused = []

    def on_event(event):
        if event.kind == "word":
            try:
                p.close()
            except vela.VelaError as e:
                refused.append(e.name)
            p.stop()

    with vela.Player(lib, on_event=on_event) as p:
        p.play("Stopped at the first word, long before the end of this text.", wait=True, voice=english)
        assert p.stopped and refused == ["ERR_BUSY"]


def test_a_failing_callback_does_not_stop_the_playback(lib, english, capsys):
    def broken(event):
        raise RuntimeError("callback failed")

    with vela.Player(lib, on_event=broken) as p:
        p.play("Still spoken to the end.", wait=True, voice=english)
        assert p.result == 0
    assert "callback failed" in capsys.readouterr().err


@pytest.mark.parametrize("device, name", [(999, "ERR_OPENDEVICE"), (-1, "ERR_INVALIDPARAM"),
                                          ("null", "ERR_INVALIDPARAM")])
def test_bad_devices(lib, device, name):
    with pytest.raises(vela.VelaError) as e:
        with vela.Player(lib, device=device) as p:
            p.play("Hello.", wait=True)
    assert e.value.name == name


def test_a_closed_player_and_bad_text(lib):
    p = vela.Player(lib)
    with pytest.raises(vela.VelaError) as e:
        p.play("Hello\0")
    assert e.value.name == "ERR_INVALIDPARAM"
    with pytest.raises(vela.VelaError) as e:
        p.resume()
    assert e.value.name == "ERR_PLAYSTATE"
    p.stop()  # idle: nothing to do
    p.close()
    assert p.status == "none"
    with pytest.raises(vela.VelaError) as e:
        p.play("Hello.")
    assert e.value.name == "ERR_INVALIDPLAYHANDLE"


def test_player_words_match_the_stream_in_chinese(lib, player, recorder):
    # Words right after a clause end start at the read position itself.
    text = "你好。欢迎使用。你好。"
    expected = [e.index for b in lib.stream(text) for e in b.events if e.kind == "word"]
    player.play(text, wait=True)
    assert [e.index for e in recorder.events if e.kind == "word"] == expected

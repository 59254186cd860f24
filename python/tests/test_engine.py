"""The engine object: queue, properties, callbacks, files and stops."""
import wave

import pytest

import vela


@pytest.fixture
def engine(lib):
    with vela.Engine(lib) as e:
        yield e


def test_say_and_run_reports_utterances_and_words(engine):
    seen = []
    engine.connect("started-utterance", lambda name: seen.append(("start", name)))
    engine.connect("started-word", lambda name, location, length: seen.append(("word", name, location, length)))
    engine.connect("finished-utterance", lambda name, completed: seen.append(("end", name, completed)))
    engine.voice = "English US Female"
    engine.say("Good morning, world.", "first")
    engine.say("Bye.", "second")
    engine.runAndWait()
    assert seen == [("start", "first"), ("word", "first", 0, 4), ("word", "first", 5, 7), ("word", "first", 14, 5),
                    ("end", "first", True), ("start", "second"), ("word", "second", 0, 3), ("end", "second", True)]
    assert not engine.isBusy()


def test_marks_and_sentences(engine):
    seen = []
    engine.connect("mark", lambda name, mark: seen.append(mark))
    sentences = engine.connect("started-sentence", lambda name, location: seen.append(location))
    text = ('<speak version="1.0" xmlns="http://www.w3.org/2001/10/synthesis" xml:lang="en-US">'
            'One. <mark name="m"/>Two.</speak>')
    engine.say(text)
    engine.runAndWait()
    assert "m" in seen and any(isinstance(s, int) for s in seen)
    engine.disconnect(sentences)
    seen.clear()
    engine.say(text)
    engine.runAndWait()
    assert seen == ["m"]


def test_save_to_file(engine, tmp_path):
    path = tmp_path / "saved.wav"
    engine.save_to_file("Saved to a file.", str(path))
    engine.runAndWait()
    with wave.open(str(path)) as w:
        assert w.getframerate() == 16000 and w.getnframes() > 8000


@pytest.mark.parametrize("name, value, read_back", [
    ("rate", 200, 200), ("rate", 150, 155), ("rate", 1000, 305), ("volume", 1.0, 1.0), ("volume", 0.5, 0.4),
    ("pitch", 7, 7), ("voice", "german female", "6E4A2C18-B93F-4D75-8A06-D1C7E5B2F943"),
])
def test_properties(engine, name, value, read_back):
    engine.setProperty(name, value)
    assert engine.getProperty(name) == read_back == getattr(engine, name)


@pytest.mark.parametrize("name, value, error", [
    ("rate", 0, "ERR_INVALIDSETTING"), ("volume", 2.5, "ERR_INVALIDSETTING"), ("pitch", 10, "ERR_INVALIDSETTING"),
    ("voice", "Nobody", "ERR_NOVOICE"),
])
def test_bad_properties(engine, name, value, error):
    with pytest.raises(vela.VelaError) as e:
        engine.setProperty(name, value)
    assert e.value.name == error
    with pytest.raises(KeyError):
        engine.getProperty("colour")


def test_stop_from_a_word_callback_drops_the_rest(engine):
    finished = []
    engine.connect("started-word", lambda *args: engine.stop())
    engine.connect("finished-utterance", lambda name, completed: finished.append((name, completed)))
    engine.say("This utterance is stopped at its first word and never finished.", "long")
    engine.say("Never spoken.", "dropped")
    engine.runAndWait()
    assert finished == [("long", False)]


def test_errors_go_to_error_callbacks_or_are_raised(engine, tmp_path):
    engine.save_to_file("Hello.", "/nonexistent/dir/x.wav", "bad")
    with pytest.raises(vela.VelaError) as e:
        engine.runAndWait()
    assert e.value.name == "ERR_OPENFILE"
    errors = []
    engine.connect("error", lambda name, exc: errors.append((name, exc.name)))
    engine.save_to_file("Hello.", "/nonexistent/dir/x.wav", "bad")
    engine.runAndWait()
    assert errors == [("bad", "ERR_OPENFILE")]

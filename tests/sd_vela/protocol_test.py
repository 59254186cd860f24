"""sd_vela driven through its protocol: every command, the events of a
message in both audio paths (705 events to the server, a player on the
capture: device), stop and pause, and bad input, each answered with an error
while the module keeps serving."""
import os
import sys
import tempfile
import unittest
import wave

from module_driver import Module

BINARY, VOICES = sys.argv[1], sys.argv[2]
THREE_MARKS = ['<speak>One <mark name="a"/>two three <mark name="b"/>four five <mark name="c"/>six seven.</speak>']
LONG = ['<speak>' + ' '.join('Part %d, <mark name="m%d"/>' % (i, i) for i in range(40)) + 'the end.</speak>']


def config(audio='server'):
    return 'VelaLibPath "%s"\nVelaAudioOutput "%s"\nVelaMessageTimeout 1000\n' % (VOICES, audio)


class ProtocolTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.modules = []

    def tearDown(self):
        # Every module ends by QUIT with status 0 and a log free of
        # sanitizer reports (the sanitizer builds run this test too).
        try:
            for m in self.modules:
                if m.proc.poll() is None:
                    self.assertEqual(m.quit(), (['210 OK QUIT'], 0))
                self.assertEqual(m.proc.returncode, 0)
                with open(m.log.name, 'rb') as f:
                    log = f.read()
                for marker in (b'Sanitizer', b'runtime error:'):
                    self.assertNotIn(marker, log, log.decode(errors='replace')[-3000:])
        finally:
            for m in self.modules:
                m.kill()
            self.work.cleanup()

    def start(self, audio='server', env=None, method='server'):
        m = Module(BINARY, config(audio), self.work.name, env=env)
        self.modules.append(m)
        self.assertEqual(m.command('INIT\n')[-1], '299 OK LOADED SUCCESSFULLY')
        if method:
            first, last = m.block('AUDIO', ['audio_output_method=' + method])
            self.assertEqual(first, ['207 OK RECEIVING AUDIO SETTINGS'])
            self.assertEqual(last, ['203 OK AUDIO INITIALIZED'])
        return m

    def speak(self, m, lines, command='SPEAK'):
        first, last = m.block(command, lines)
        self.assertEqual(first, ['202 OK RECEIVING MESSAGE'])
        self.assertEqual(last, ['200 OK SPEAKING'])
        return m.until_end()

    def next_reply(self, m):
        while True:
            kind, text, _ = m.read_item()
            if kind == 'reply':
                return text

    def assert_serving(self, m):
        lines = m.command('LIST VOICES\n')
        self.assertEqual(lines[-1], '200 OK VOICE LIST SENT')

    def assert_marks_in_audio(self, items, names):
        """BEGIN first, each mark with audio before it, END last, nothing else."""
        self.assertEqual(items[0][:2], ('event', '701 BEGIN'))
        self.assertEqual(items[-1][:2], ('event', '702 END'))
        self.assertEqual([i[1] for i in items if i[0] == 'mark'], names)
        samples = 0
        for kind, value, _ in items[1:-1]:
            self.assertIn(kind, ('audio', 'mark'))
            if kind == 'mark':
                self.assertGreater(samples, 1600, 'no audio before mark %s' % value)
                samples = 0
            else:
                samples += value
        self.assertGreater(samples, 1600, 'no audio after the last mark')

    def test_commands_init_list_loglevel_debug_quit(self):
        m = self.start(method=None)
        voices = m.command('LIST VOICES\n')
        self.assertEqual(voices[-1], '200 OK VOICE LIST SENT')
        # Name, language tag and variant of every catalogue voice.
        self.assertGreaterEqual(len(voices), 25)
        for line in voices[:-1]:
            self.assertRegex(line, r'^200-[^\t]+\t[A-Za-z]+(-[A-Za-z0-9]+)*\tnone$')
        self.assertIn('200-English US Female\ten-US\tnone', voices)
        self.assertEqual(m.block('LOGLEVEL', ['log_level=4']), (['207 OK RECEIVING LOGLEVEL SETTINGS'], ['203 OK LOGLEVEL SET']))
        debug = os.path.join(self.work.name, 'debug.log')
        self.assertEqual(m.command('DEBUG ON %s \n' % debug), ['200 OK DEBUGGING ON'])
        self.assert_serving(m)
        self.assertEqual(m.command('DEBUG OFF \n'), ['200 OK DEBUGGING OFF'])
        with open(debug, 'rb') as f:
            self.assertIn(b'LIST VOICES', f.read())
        self.assertEqual(m.quit(), (['210 OK QUIT'], 0))

    def test_commands_init_without_voices_fails_and_the_module_keeps_serving(self):
        m = Module(BINARY, 'VelaLibPath "%s/none"\n' % self.work.name, self.work.name)
        self.modules.append(m)
        self.assertEqual(m.command('INIT\n')[-1], '399 ERR CANT INIT MODULE')
        self.assertEqual(m.block('SPEAK', ['<speak>Hi.</speak>'])[1], ['401 ERR NOT INITIALIZED'])
        self.assertEqual(m.command('LIST VOICES\n'), ['401 ERR NOT INITIALIZED'])

    def test_bad_input_gets_an_error_and_the_module_keeps_serving(self):
        m = self.start()
        cases = [
            ('unknown command', lambda: m.command('FLY AWAY\n'), '300 ERR UNKNOWN COMMAND'),
            ('overlong line', lambda: m.command('X' * 5000 + '\n'), '300 ERR LINE TOO LONG'),
            ('rate not a number', lambda: m.block('SET', ['rate=fast'])[1], '303 ERR INVALID VALUE'),
            ('rate out of range', lambda: m.block('SET', ['pitch=3', 'rate=101'])[1], '303 ERR INVALID VALUE'),
            ('punctuation word', lambda: m.block('SET', ['punctuation_mode=loud'])[1], '303 ERR INVALID VALUE'),
            ('voice type', lambda: m.block('SET', ['voice=robot'])[1], '303 ERR INVALID VALUE'),
            ('not name=value', lambda: m.block('SET', ['rate'])[1], '303 ERR INVALID VALUE'),
            ('log level', lambda: m.block('LOGLEVEL', ['log_level=9'])[1], '303 ERR INVALID VALUE'),
            ('debug', lambda: m.command('DEBUG MAYBE\n'), '300 ERR DEBUG WANTS ON FILE OR OFF'),
            ('SSML not well-formed', lambda: m.block('SPEAK', ['<speak>Hello <mark name="a">'])[1],
             '301 ERR THE SSML DOCUMENT CANNOT BE READ'),
            ('CHAR of two lines', lambda: m.block('CHAR', ['a', 'b'])[1], '301 ERR ONE LINE EXPECTED'),
        ]
        for name, run, want in cases:
            with self.subTest(name):
                self.assertEqual(run()[-1], want)
                self.assert_serving(m)
        # A SPEAK whose "." never comes: cut off after the configured second.
        self.assertEqual(m.command('SPEAK\n'), ['202 OK RECEIVING MESSAGE'])
        m.send('<speak>Hello, and then nothing more\n')
        self.assertEqual(m.reply(), ['301 ERR MESSAGE CUT OFF BEFORE ITS END'])
        self.assert_serving(m)
        items = self.speak(m, ['<speak>Still speaking.</speak>'])
        self.assertEqual(items[-1][:2], ('event', '702 END'))

    def test_settings_map_onto_the_voice_and_a_bad_set_changes_nothing(self):
        m = self.start()
        text = ['<speak>Hello there, a test of the rate.</speak>']

        def samples():
            return sum(i[1] for i in self.speak(m, text) if i[0] == 'audio')

        self.assertEqual(m.block('SET', ['rate=100', 'language=en-US', 'voice=female1', 'volume=100',
                                         'punctuation_mode=none', 'synthesis_voice=NULL'])[1],
                         ['203 OK SETTINGS RECEIVED'])
        fast = samples()
        self.assertEqual(m.block('SET', ['rate=-100', 'pitch=high'])[1][-1], '303 ERR INVALID VALUE')
        self.assertAlmostEqual(samples() / fast, 1.0, delta=0.15)
        self.assertEqual(m.block('SET', ['rate=-100'])[1], ['203 OK SETTINGS RECEIVED'])
        self.assertGreater(samples(), fast * 1.5)
        # Spelling reads every letter: far longer than the words.
        self.assertEqual(m.block('SET', ['rate=100', 'spelling_mode=on'])[1], ['203 OK SETTINGS RECEIVED'])
        self.assertGreater(samples(), fast * 1.5)

    def test_server_audio_marks_arrive_in_order_between_their_audio(self):
        m = self.start()
        self.assert_marks_in_audio(self.speak(m, THREE_MARKS), ['a', 'b', 'c'])

    def test_stop_ends_with_703_and_a_second_speak_is_refused(self):
        m = self.start()
        self.assertEqual(m.block('SPEAK', LONG)[1], ['200 OK SPEAKING'])
        self.assertEqual(m.read_item()[:2], ('event', '701 BEGIN'))
        # The replies come among the first message's events.
        m.send('SPEAK\n')
        self.assertEqual(self.next_reply(m), '202 OK RECEIVING MESSAGE')
        m.send('<speak>Another.</speak>\n.\n')
        self.assertEqual(self.next_reply(m), '401 ERR ALREADY SPEAKING')
        m.send('STOP\n')
        items = m.until_end()
        self.assertEqual(items[-1][:2], ('event', '703 STOP'))
        # Nothing after the stop event: the next output is the next reply.
        self.assert_serving(m)

    def test_pause_ends_at_the_next_mark(self):
        m = self.start()
        self.assertEqual(m.block('SPEAK', LONG)[1], ['200 OK SPEAKING'])
        while m.read_item()[0] != 'mark':
            pass
        m.send('PAUSE\n')
        items = m.until_end()
        self.assertEqual(items[-1][:2], ('event', '704 PAUSE'))
        self.assertEqual(items[-2][0], 'mark')
        self.assert_serving(m)

    def test_char_key_and_sound_icon_speak(self):
        m = self.start()
        for command, line in [('CHAR', 'a'), ('CHAR', 'Q'), ('KEY', 'shift_a'), ('SOUND_ICON', 'chime'),
                              ('SOUND_ICON', 'no-such-icon')]:
            with self.subTest(command + ' ' + line):
                items = self.speak(m, [line], command)
                self.assertEqual(items[-1][:2], ('event', '702 END'))
                self.assertGreater(sum(i[1] for i in items if i[0] == 'audio'), 800)

    def test_player_audio_on_the_capture_device(self):
        capture = os.path.join(self.work.name, 'capture.wav')
        env = dict(os.environ, VELA_AUDIO_DEVICE='capture:' + capture)
        m = self.start(audio='device', env=env, method=None)
        # The server's own audio is refused when vela.conf asks for the device.
        self.assertEqual(m.block('AUDIO', ['audio_output_method=server'])[1][-1], '300 ERR AUDIO METHOD NOT USED')
        self.assertEqual(m.block('AUDIO', ['audio_output_method=pulse', 'audio_pulse_device=default'])[1],
                         ['203 OK AUDIO INITIALIZED'])
        items = self.speak(m, THREE_MARKS)
        self.assertEqual([i[1] for i in items if i[0] != 'audio'], ['701 BEGIN', 'a', 'b', 'c', '702 END'])
        with wave.open(capture) as w:
            self.assertGreater(w.getnframes() / w.getframerate(), 1.0)
        # Stop and pause through the player.
        self.assertEqual(m.block('SPEAK', LONG)[1], ['200 OK SPEAKING'])
        while m.read_item()[0] != 'mark':
            pass
        m.send('PAUSE\n')
        items = m.until_end()
        self.assertEqual([i[0] for i in items[-2:]], ['mark', 'event'])
        self.assertEqual(items[-1][1], '704 PAUSE')
        marks = [i[1] for i in items if i[0] == 'mark']
        self.assertEqual(len(marks), len(set(marks)), 'a mark reported twice: %r' % marks)
        self.assertEqual(m.block('SPEAK', LONG)[1], ['200 OK SPEAKING'])
        self.assertEqual(m.read_item()[:2], ('event', '701 BEGIN'))
        m.send('STOP\n')
        self.assertEqual(m.until_end()[-1][:2], ('event', '703 STOP'))
        self.assertEqual(m.quit(), (['210 OK QUIT'], 0))


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)

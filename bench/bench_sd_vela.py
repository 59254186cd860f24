"""Latency of sd_vela as Speech Dispatcher sees it, in both audio paths:
  first audio: from the end of a SPEAK request (its "." line written) to the
               first audio: the first complete 705 AUDIO event (server
               audio), or 701 BEGIN, sent when the player has written the
               first block to the device (player on the null device);
  stop:        from "STOP" written to "703 STOP" read, during playback, with
               no audio after it.
Run by hand: python3 bench/bench_sd_vela.py build/tools/sd_vela/sd_vela build/share/vela [rounds]"""
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'sd_vela'))
from module_driver import Module  # noqa: E402

BINARY, VOICES = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
TEXTS = [('en-US', '<speak>Hello, this is a test of how fast the first words are heard.</speak>'),
         ('zh-CN', '<speak>你好，欢迎使用语音合成系统。这是第一句话。</speak>')]


def start(work, audio, method, env=None):
    m = Module(BINARY, 'VelaLibPath "%s"\nVelaAudioOutput "%s"\n' % (VOICES, audio), work, env=env)
    assert m.command('INIT\n')[-1] == '299 OK LOADED SUCCESSFULLY'
    assert m.block('AUDIO', ['audio_output_method=' + method])[1] == ['203 OK AUDIO INITIALIZED']
    return m


def first_audio(m, text, server):
    m.command('SPEAK\n')
    t0 = m.send(text + '\n.\n')
    assert m.reply() == ['200 OK SPEAKING']
    while True:
        kind, value, when = m.read_item()
        if (server and kind == 'audio') or (not server and kind == 'event' and value == '701 BEGIN'):
            return when - t0


def run(m, server):
    starts, stops = [], []
    for i in range(ROUNDS):
        lang, text = TEXTS[i % len(TEXTS)]
        m.block('SET', ['language=' + lang])
        starts.append(first_audio(m, text, server))
        # Stop it while it plays (the texts last seconds).
        t0 = m.send('STOP\n')
        items = m.until_end()
        assert items[-1][1] == '703 STOP', items[-1]
        stops.append(items[-1][2] - t0)
    return starts, stops


def show(name, values):
    ms = sorted(v * 1000 for v in values)
    print('  %-12s median %6.2f ms   p90 %6.2f ms   max %6.2f ms' %
          (name, statistics.median(ms), ms[int(len(ms) * 0.9) - 1], ms[-1]))


def main():
    with tempfile.TemporaryDirectory() as work:
        for name, audio, method, server in [('server audio (705 events)', 'server', 'server', True),
                                            ('player on the null device', 'device', 'alsa', False)]:
            env = dict(os.environ, VELA_AUDIO_DEVICE='null')
            m = start(work, audio, method, env)
            first_audio(m, TEXTS[0][1], server)  # warm up: voices loaded, engine started
            m.send('STOP\n')
            m.until_end()
            starts, stops = run(m, server)
            print('%s, %d rounds:' % (name, ROUNDS))
            show('first audio', starts)
            show('stop', stops)
            m.quit()


if __name__ == '__main__':
    main()

"""Speech Dispatcher's Python client against a server whose module is vela:
SSML with three marks gives begin, the three marks in order, then end; a
cancel after the first mark ends the message; a pause after a mark ends it
with the paused event and a resume finishes it.
    speechd_client_test.py HOST PORT [--no-pause]"""
import sys
import threading

import speechd

ADDRESS = 'inet_socket:%s:%s' % (sys.argv[1], sys.argv[2])
WAIT = 60  # a guard against a hung server, never a pace
C = speechd.CallbackType
ALL_EVENTS = (C.BEGIN, C.END, C.CANCEL, C.PAUSE, C.RESUME, C.INDEX_MARK)
# Sentences: the server marks each sentence end, where a pause may end.
LONG = '<speak>' + ' '.join('Part %d. <mark name="m%d"/>' % (i, i) for i in range(8)) + 'The end.</speak>'


class Listener:
    def __init__(self):
        self.events = []
        self.changed = threading.Condition()

    def __call__(self, kind, index_mark=None):
        with self.changed:
            self.events.append(index_mark if kind == C.INDEX_MARK else kind)
            self.changed.notify_all()

    def wait_for(self, test):
        with self.changed:
            if not self.changed.wait_for(lambda: test(self.events), WAIT):
                raise AssertionError('waited in vain; events so far: %r' % self.events)


def speak(client, text):
    listener = Listener()
    client.speak(text, callback=listener, event_types=ALL_EVENTS)
    return listener


def main():
    client = speechd.SSIPClient('vela-test', address=ADDRESS, autospawn=False)
    failures = 0
    try:
        client.set_output_module('vela')
        client.set_language('en-US')
        client.set_data_mode(speechd.DataMode.SSML)

        marks = speak(client, '<speak>One <mark name="a"/>two three <mark name="b"/>four five '
                              '<mark name="c"/>six seven.</speak>')
        marks.wait_for(lambda e: C.END in e)
        if marks.events != [C.BEGIN, 'a', 'b', 'c', C.END]:
            print('FAIL marks: %r' % marks.events)
            failures += 1

        stop = speak(client, LONG)
        stop.wait_for(lambda e: 'm0' in e)
        client.cancel()
        stop.wait_for(lambda e: C.CANCEL in e or C.END in e)
        if stop.events[-1] != C.CANCEL or 'm7' in stop.events:
            print('FAIL stop: %r' % stop.events)
            failures += 1

        if '--no-pause' in sys.argv:
            return 1 if failures else 0
        pause = speak(client, LONG)
        pause.wait_for(lambda e: 'm0' in e)
        client.pause()
        pause.wait_for(lambda e: C.PAUSE in e or C.END in e)
        if pause.events[-1] != C.PAUSE or 'm7' in pause.events:
            print('FAIL pause: %r' % pause.events)
            failures += 1
        else:
            client.resume()
            pause.wait_for(lambda e: C.END in e or C.CANCEL in e)
            if pause.events[-1] != C.END or 'm7' not in pause.events:
                print('FAIL resume: %r' % pause.events)
                failures += 1
    finally:
        client.close()
        print('speechd client: %d failure(s)' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

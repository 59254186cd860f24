"""Drives sd_vela through its standard input and output as Speech Dispatcher
does: commands and blocks in, reply lines, events and 705 audio out. Used by
the protocol test and the latency benchmark."""
import os
import select
import subprocess
import time

WAIT = 30.0  # a guard against a module that hangs, never a pace


def decode_audio(raw):
    """The samples of a 705 event's data: 0x7D escapes the next byte (bit 5 flipped)."""
    out = bytearray()
    i = 0
    while i < len(raw):
        b = raw[i]
        if b == 0x7D and i + 1 < len(raw):
            out.append(raw[i + 1] ^ 0x20)
            i += 2
        else:
            out.append(b)
            i += 1
    return bytes(out)


class Module:
    def __init__(self, binary, config_text, work, env=None):
        self.config = os.path.join(work, 'vela-%d.conf' % id(self))
        with open(self.config, 'w') as f:
            f.write(config_text)
        self.log = open(os.path.join(work, 'module-%d.log' % id(self)), 'wb')
        self.proc = subprocess.Popen([binary, self.config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.log, env=env, bufsize=0)
        self.buf = b''
        self.line_times = []

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()
        return time.monotonic()

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError('no output from the module within %.0f s; so far %r' % (WAIT, self.buf[-300:]))
        ready, _, _ = select.select([self.proc.stdout], [], [], left)
        if ready:
            chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not chunk:
                raise EOFError('the module closed its output; so far %r' % self.buf[-300:])
            self.buf += chunk

    def read_line(self):
        """One output line (bytes, no LF)."""
        deadline = time.monotonic() + WAIT
        while b'\n' not in self.buf:
            self._fill(deadline)
        line, self.buf = self.buf.split(b'\n', 1)
        return line

    def read_item(self):
        """The next reply line or event: ('reply', text) for a line, ('audio', samples)
        for a whole 705 event, ('mark', name) for a whole 700 event, ('event', text)
        for 701..704, each with the time it was complete."""
        line = self.read_line()
        now = time.monotonic()
        if line.startswith(b'705-'):
            info = {}
            while not line.startswith(b'705-AUDIO\0'):
                key, _, value = line[4:].partition(b'=')
                info[key.decode()] = value.decode()
                line = self.read_line()
            data = decode_audio(line[len(b'705-AUDIO\0'):])
            assert self.read_line() == b'705 AUDIO'
            assert info.get('bits') == '16' and info.get('num_channels') == '1' and info.get('sample_rate') == '16000', info
            assert int(info['num_samples']) * 2 == len(data), (info, len(data))
            return ('audio', len(data) // 2, now)
        if line.startswith(b'700-'):
            assert self.read_line() == b'700 INDEX MARK'
            return ('mark', line[4:].decode(), now)
        text = line.decode()
        if text[:3] in ('701', '702', '703', '704'):
            return ('event', text, now)
        return ('reply', text, now)

    def reply(self):
        """Lines up to and including the last line of one reply (code and a blank)."""
        lines = []
        while True:
            kind, text, _ = self.read_item()
            assert kind == 'reply', 'expected a reply, got %r %r' % (kind, text)
            lines.append(text)
            if len(text) >= 4 and text[3] == ' ':
                return lines

    def command(self, text):
        self.send(text)
        return self.reply()

    def block(self, command, lines):
        """A command with a body ended by "."; the final reply."""
        first = self.command(command + '\n')
        body = ''.join(('..' if l == '.' else l) + '\n' for l in lines) + '.\n'
        self.send(body)
        return first, self.reply()

    def until_end(self):
        """Items up to the 702/703/704 event that ends the message."""
        items = []
        while True:
            item = self.read_item()
            items.append(item)
            if item[0] == 'event' and item[1][:3] in ('702', '703', '704'):
                return items

    def quit(self):
        lines = self.command('QUIT\n')
        code = self.proc.wait(WAIT)
        self.close()
        return lines, code

    def close(self):
        for f in (self.proc.stdin, self.proc.stdout, self.log):
            if not f.closed:
                f.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.close()

#!/usr/bin/env python3
"""The web build in headless Chromium, driven through the DevTools protocol over a pipe.

Builds the page (scripts/build-web), serves it from 127.0.0.1, and for each scene loads it,
checks the menu, presses Enter, screenshots the canvas while the scene runs and compares its
colours with the capture machine's frames of the same scene (by colour, not pixel by pixel:
the browser runs on the wall clock), then holds Esc and waits for the credits line on the page.
The first run starts at the beginning and also checks that Web Audio plays and that the music
ends the first scene. Exits 77 (skipped) when Emscripten or Chromium is not installed.

    web/browser_test.py --capture build/glimt-capture [--out DIR] [--generated DIR] [--shots DIR]
"""
import argparse
import base64
import collections
import functools
import http.server
import json
import os
import fcntl
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIPPED = 77
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENE_SECONDS = 2.5      # how long a scene runs before its screenshot
ESC_AT = 7.0             # emulated seconds at which the capture holds Esc
MIN_LIKENESS = 0.6       # colour likeness of a screenshot to its scene's captured frames


# ---- PNG files (the capture's frames and Chromium's screenshots) ----

def read_png(data):
    """Returns (width, height, rgb bytes) of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, idat, palette = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0, 'unsupported PNG'
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat.append(body)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b, c = prev[i], prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        prev = row
    pixels = b''.join(rows)
    if colour == 3:
        return width, height, b''.join(palette[3 * i:3 * i + 3] for i in pixels)
    if colour == 2:
        return width, height, pixels
    if colour == 6:
        return width, height, bytes(b for i, b in enumerate(pixels) if i % 4 != 3)
    grey = pixels[::channels]
    return width, height, bytes(v for g in grey for v in (g, g, g))


def colours(rgb):
    """The picture's share of each colour, at 3 bits a component."""
    counts = collections.Counter(
        (rgb[i] >> 5) << 6 | (rgb[i + 1] >> 5) << 3 | rgb[i + 2] >> 5 for i in range(0, len(rgb), 3))
    total = len(rgb) // 3
    return {k: v / total for k, v in counts.items()}


def likeness(a, b):
    """1 for the same colours in the same shares, 0 for no colour in common."""
    return sum(min(v, b.get(k, 0.0)) for k, v in a.items())


# ---- The capture machine's frames ----

def capture_scene(capture, scene, work):
    """Colours of the capture's menu frame and of frames of `scene`, five a second, and the
    capture's last console line."""
    frames = os.path.join(work, f'capture{scene}')
    log = os.path.join(work, f'capture{scene}.jsonl')
    os.makedirs(frames, exist_ok=True)
    subprocess.run([capture, '--sound', 'none', '--scene', str(scene), '--esc-at', str(ESC_AT),
                    '--frames', frames, '--log', log], check=True, stdout=subprocess.DEVNULL)
    events = [json.loads(line) for line in open(log)]
    start = next(e['refresh'] for e in events if e['event'] == 'scene-start')
    end = next(e['refresh'] for e in events if e['event'] == 'scene-end')
    last_line = [e['text'] for e in events if e['event'] == 'console'][-1]

    def frame(index):
        with open(os.path.join(frames, f'{index:06d}.png'), 'rb') as f:
            return colours(read_png(f.read())[2])
    menu = frame(start // 2)
    shots = [frame(i) for i in range(start, end, 14)]
    shutil.rmtree(frames)
    return menu, shots, last_line


# ---- Chromium over the DevTools pipe ----

class Browser:
    def __init__(self, chromium, profile):
        to_browser, self._write = os.pipe()
        self._read, from_browser = os.pipe()
        # The browser reads commands on fd 3 and writes answers on fd 4.
        high = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in (to_browser, from_browser)]

        def wire():
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)
        self.process = subprocess.Popen(
            [chromium, '--headless', '--no-sandbox', '--disable-gpu', '--remote-debugging-pipe',
             '--no-first-run', '--user-data-dir=' + profile, '--window-size=700,600', 'about:blank'],
            preexec_fn=wire, close_fds=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for fd in high + [to_browser, from_browser]:
            os.close(fd)
        self._next_id = 0
        self._answers = {}
        self._ready = threading.Condition()
        threading.Thread(target=self._listen, daemon=True).start()
        pages = [t for t in self.call('Target.getTargets')['targetInfos'] if t['type'] == 'page']
        self.session = self.call('Target.attachToTarget', targetId=pages[0]['targetId'],
                                 flatten=True)['sessionId']
        self.call('Page.enable', session=True)
        self.call('Runtime.enable', session=True)

    def _listen(self):
        pending = b''
        while True:
            chunk = os.read(self._read, 1 << 16)
            if not chunk:
                break
            pending += chunk
            while b'\0' in pending:
                message, pending = pending.split(b'\0', 1)
                answer = json.loads(message)
                if 'id' in answer:
                    with self._ready:
                        self._answers[answer['id']] = answer
                        self._ready.notify_all()

    def call(self, method, session=False, **params):
        self._next_id += 1
        message = {'id': self._next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = self.session
        os.write(self._write, json.dumps(message).encode() + b'\0')
        with self._ready:
            if not self._ready.wait_for(lambda: self._next_id in self._answers, timeout=30):
                raise RuntimeError(f'{method}: no answer from the browser')
            answer = self._answers.pop(self._next_id)
        if 'error' in answer:
            raise RuntimeError(f'{method}: {answer["error"]}')
        return answer['result']

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', session=True, expression=expression,
                           returnByValue=True)
        return result['result'].get('value')

    def wait_for(self, expression, seconds, what):
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError(f'{what}: not within {seconds} s (hint: '
                             f'{self.evaluate("document.getElementById(`hint`).textContent")!r})')

    def key(self, code, key, virtual, text='', up=True):
        """A key pressed for a tenth of a second, as a person taps it (the program reads the
        last scan code, which a release at once would replace), or pressed and held."""
        self.call('Input.dispatchKeyEvent', session=True, type='keyDown', code=code, key=key,
                  windowsVirtualKeyCode=virtual, text=text)
        if up:
            time.sleep(0.1)
            self.call('Input.dispatchKeyEvent', session=True, type='keyUp', code=code, key=key,
                      windowsVirtualKeyCode=virtual)

    def canvas_shot(self, path=None):
        """The canvas as the page shows it, scaled to 320 pixels across."""
        box = self.evaluate('(() => { const r = document.getElementById("screen")'
                            '.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()')
        clip = dict(x=box[0], y=box[1], width=box[2], height=box[3], scale=320 / box[2])
        png = base64.b64decode(self.call('Page.captureScreenshot', session=True, format='png',
                                         clip=clip)['data'])
        if path:
            with open(path, 'wb') as f:
                f.write(png)
        return colours(read_png(png)[2])

    def close(self):
        try:
            self.call('Browser.close')
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def serve(directory):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                             functools.partial(Quiet, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- The runs ----

def run_scene(browser, url, scene, expected, shots_dir):
    """One page load: menu, Enter, the scene's picture, Esc held, the credits line."""
    menu, frames, last_line = expected
    t0 = time.monotonic()
    browser.call('Page.navigate', session=True, url=url)
    startup = browser.wait_for('Module.glimtFirstPicture', 10, 'the menu')
    menu_likeness = likeness(browser.canvas_shot(), menu)
    print(f'scene {scene}: menu after {startup:.0f} ms, its colours {menu_likeness:.2f} like the capture\'s')
    assert menu_likeness >= MIN_LIKENESS, 'the menu does not look like the capture\'s'

    browser.key('Enter', 'Enter', 13, '\r')
    browser.wait_for(f'document.body.dataset.scene === "{scene}"', 20, f'scene {scene} starting')
    time.sleep(SCENE_SECONDS)
    shot = browser.canvas_shot(shots_dir and os.path.join(shots_dir, f'scene{scene}.png'))
    best = max(likeness(shot, f) for f in frames)
    print(f'scene {scene}: colours {best:.2f} like the capture\'s frames of the scene, '
          f'{likeness(shot, menu):.2f} like the menu')
    assert best >= MIN_LIKENESS, f'scene {scene} does not look like the capture\'s'
    assert best > likeness(shot, menu), f'scene {scene} looks more like the menu'

    if scene == 1:
        state = browser.evaluate('Module.glimtAudio && [Module.glimtAudio.ctx.state, '
                                 'Module.glimtAudio.ctx.sampleRate, Module.glimtAudio.next]')
        print(f'scene 1: Web Audio {state}')
        assert state and state[0] == 'running' and state[2] > 0, 'no sound scheduled'
        browser.wait_for('document.body.dataset.scene === "2"', 15, 'the music ending scene 1')

    browser.key('Escape', 'Escape', 27, up=False)  # held to the end
    browser.wait_for('document.body.dataset.ended === "0"', 20, 'the end of the show')
    hint = browser.evaluate('document.getElementById("hint").textContent')
    print(f'scene {scene}: the page ends with {hint!r} ({time.monotonic() - t0:.1f} s)')
    assert last_line in hint, 'the credits line did not reach the page'
    browser.key('Escape', 'Escape', 27)
    return startup


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--capture', required=True, help='the glimt-capture program')
    parser.add_argument('--out', default=os.path.join(ROOT, 'build-web'), help='the web build')
    parser.add_argument('--generated', help="a native build's generated/ directory")
    parser.add_argument('--shots', help='keep the screenshots here')
    parser.add_argument('--scenes', default='1,2,3,4,5,6')
    args = parser.parse_args()

    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not shutil.which('emcc') or not chromium:
        print('SKIPPED: the web test needs Emscripten and Chromium (bash scripts/install-deps --test)')
        return SKIPPED

    t0 = time.monotonic()
    env = dict(os.environ)
    if args.generated:
        env['GLIMT_GENERATED_DIR'] = args.generated
    subprocess.run(['bash', os.path.join(ROOT, 'scripts', 'build-web'), args.out], check=True, env=env)
    print(f'web build: {time.monotonic() - t0:.0f} s')
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    server = serve(args.out)
    port = server.server_address[1]
    with tempfile.TemporaryDirectory() as work:
        browser = Browser(chromium, os.path.join(work, 'profile'))
        try:
            startups = []
            for scene in [int(s) for s in args.scenes.split(',')]:
                expected = capture_scene(args.capture, scene, work)
                query = '' if scene == 1 else f'?scene={scene}'
                startups.append(run_scene(browser, f'http://127.0.0.1:{port}/index.html{query}',
                                          scene, expected, args.shots))
            print(f'page load to menu: {min(startups):.0f} .. {max(startups):.0f} ms')
        finally:
            browser.close()
            server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())

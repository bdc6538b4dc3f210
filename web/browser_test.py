#!/usr/bin/env python3
"""The web build in headless Chromium, driven through the DevTools protocol over a pipe.

Builds the page (scripts/build-web) and serves it from 127.0.0.1. The whole show: load, check
the menu, press Enter, check that Web Audio plays, and screenshot the canvas in each scene as
the music's cues bring it, comparing its colours with the capture machine's frames of the same
scene (by colour, not pixel by pixel: the browser runs on the wall clock), until the credits
line reaches the page. Then once more with NO SOUND, to the second scene, and Esc held there.
Exits 77 (skipped) when Emscripten or Chromium is not installed.

    web/browser_test.py --capture build/glimt-capture [--out DIR] [--generated DIR] [--shots DIR]
                        [--scenes 2,5]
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
ESC_AT = 7.0             # emulated seconds at which a capture from a scene on holds Esc
CAPTURED_SECONDS = 8.0   # of each scene's start, compared with the screenshot
MIN_LIKENESS = 0.6       # colour likeness of a screenshot to its scene's captured frames


# ---- PNG files (the capture's frames and Chromium's screenshots) ----

def read_png(data, expand=True):
    """Returns (width, height, rgb bytes) of an 8-bit, non-interlaced PNG; unless `expand`,
    (width, height, indices, palette) for an indexed one and (width, height, rgb, None) else."""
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
        if not expand:
            return width, height, pixels, palette
        rgb = b''.join(palette[3 * i:3 * i + 3] for i in pixels)
    elif colour == 2:
        rgb = pixels
    elif colour == 6:
        rgb = bytes(b for i, b in enumerate(pixels) if i % 4 != 3)
    else:
        rgb = bytes(v for g in pixels[::channels] for v in (g, g, g))
    return (width, height, rgb) if expand else (width, height, rgb, None)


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

def png_colours(data):
    width, height, pixels, palette = read_png(data, expand=False)
    if palette is None:
        return colours(pixels)
    # Indexed: count the indices, then give each its palette colour's bin.
    shares = collections.defaultdict(float)
    for index, count in collections.Counter(pixels).items():
        r, g, b = palette[3 * index:3 * index + 3]
        shares[(r >> 5) << 6 | (g >> 5) << 3 | b >> 5] += count / len(pixels)
    return dict(shares)


def capture(capture, work, scene=None):
    """By scene: the colours of the capture's menu, of the scene's first seconds (five frames
    a second), and the last console line. The whole show, or from `scene` on with Esc held
    a few seconds in."""
    frames = os.path.join(work, 'capture')
    log = os.path.join(work, 'capture.jsonl')
    os.makedirs(frames, exist_ok=True)
    options = ['--scene', str(scene), '--esc-at', str(ESC_AT)] if scene else []
    subprocess.run([capture, '--sound', 'none', '--frames', frames, '--log', log] + options,
                   check=True, stdout=subprocess.DEVNULL)
    events = [json.loads(line) for line in open(log)]
    last_line = [e['text'] for e in events if e['event'] == 'console'][-1]

    def frame(index):
        with open(os.path.join(frames, f'{index:06d}.png'), 'rb') as f:
            return png_colours(f.read())
    starts = {e['scene']: e['refresh'] for e in events if e['event'] == 'scene-start'}
    ends = {e['scene']: e['refresh'] for e in events if e['event'] == 'scene-end'}
    menu = frame(min(starts.values()) // 2)
    expected = {}
    for number, start in starts.items():
        end = min(ends[number], start + int(CAPTURED_SECONDS * 70))
        expected[number] = (menu, [frame(i) for i in range(start, end, 14)], last_line)
    shutil.rmtree(frames)
    return expected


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
        return png_colours(png)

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

def open_menu(browser, url, menu):
    """Loads the page and checks its first picture, the menu; returns the start-up time in ms."""
    browser.call('Page.navigate', session=True, url=url)
    startup = browser.wait_for('Module.glimtFirstPicture', 10, 'the menu')
    menu_likeness = likeness(browser.canvas_shot(), menu)
    print(f'{url}: the menu after {startup:.0f} ms, its colours {menu_likeness:.2f} like the capture\'s')
    assert menu_likeness >= MIN_LIKENESS, 'the menu does not look like the capture\'s'
    return startup


def check_scene(browser, scene, expected, shots_dir, seconds):
    """Waits for `scene` to start, lets it run, and compares its colours with the capture's."""
    menu, frames = expected[scene][0], expected[scene][1]
    browser.wait_for(f'document.body.dataset.scene === "{scene}"', seconds, f'scene {scene} starting')
    time.sleep(SCENE_SECONDS)
    shot = browser.canvas_shot(shots_dir and os.path.join(shots_dir, f'scene{scene}.png'))
    best = max(likeness(shot, f) for f in frames)
    print(f'scene {scene}: colours {best:.2f} like the capture\'s frames of the scene, '
          f'{likeness(shot, menu):.2f} like the menu')
    assert best >= MIN_LIKENESS, f'scene {scene} does not look like the capture\'s'
    assert best > likeness(shot, menu), f'scene {scene} looks more like the menu'


def check_end(browser, last_line):
    browser.wait_for('document.body.dataset.ended === "0"', 60, 'the end of the show')
    hint = browser.evaluate('document.getElementById("hint").textContent')
    print(f'the page ends with {hint!r}')
    assert last_line in hint, 'the credits line did not reach the page'


def run_show(browser, url, expected, shots_dir):
    """The whole show with its music: each scene starts on its cue from the sound heard."""
    startup = open_menu(browser, url, expected[1][0])
    t0 = time.monotonic()
    browser.key('Enter', 'Enter', 13, '\r')
    check_scene(browser, 1, expected, shots_dir, 20)
    state = browser.evaluate('(a => a && [a.ctx.state, a.ctx.sampleRate, a.next, a.sources.some('
                             's => s.buffer.getChannelData(0).some(v => v !== 0))])'
                             '(Module.glimtAudio)')
    print(f'Web Audio: {state[0]} at {state[1]} Hz' if state else 'Web Audio: none')
    assert state and state[0] == 'running' and state[2] > 0, 'no sound scheduled'
    assert state[3], 'the sound scheduled is silent'
    for scene in range(2, 7):
        check_scene(browser, scene, expected, shots_dir, 60)
    check_end(browser, expected[6][2])
    print(f'the whole show: {time.monotonic() - t0:.0f} s, gaps in the sound: '
          f'{browser.evaluate("Module.glimtAudio.underruns || 0")}')
    return startup


def run_escape(browser, url, expected, scene, shots_dir):
    """One scene from a page load (`scene=N` in the query), then Esc held to the credits line."""
    startup = open_menu(browser, url, expected[scene][0])
    browser.key('Enter', 'Enter', 13, '\r')
    check_scene(browser, scene, expected, shots_dir, 20)
    browser.key('Escape', 'Escape', 27, up=False)  # held to the end
    check_end(browser, expected[scene][2])
    browser.key('Escape', 'Escape', 27)
    return startup


def run_silent(browser, url, expected):
    """NO SOUND: the silent output paces the song by the clock, so the first cue still comes;
    then Esc held in the second scene ends the show with the credits line."""
    startup = open_menu(browser, url, expected[1][0])
    # Down held for about 70 refreshes moves the menu's band from AUTODETECT to NO SOUND.
    browser.call('Input.dispatchKeyEvent', session=True, type='keyDown', code='ArrowDown',
                 key='ArrowDown', windowsVirtualKeyCode=40)
    time.sleep(1.0)
    browser.call('Input.dispatchKeyEvent', session=True, type='keyUp', code='ArrowDown',
                 key='ArrowDown', windowsVirtualKeyCode=40)
    browser.key('Enter', 'Enter', 13, '\r')
    check_scene(browser, 1, expected, None, 20)
    browser.wait_for('document.body.dataset.scene === "2"', 15, 'the silent song ending scene 1')
    assert browser.evaluate('!Module.glimtAudio || Module.glimtAudio.next === 0'), 'sound played'
    browser.key('Escape', 'Escape', 27, up=False)  # held to the end
    check_end(browser, expected[6][2])
    browser.key('Escape', 'Escape', 27)
    return startup


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--capture', required=True, help='the glimt-capture program')
    parser.add_argument('--out', default=os.path.join(ROOT, 'build-web'), help='the web build')
    parser.add_argument('--generated', help="a native build's generated/ directory")
    parser.add_argument('--shots', help='keep the screenshots here')
    parser.add_argument('--scenes', help='instead of the whole show, load the page at each of '
                        'these scenes (e.g. 2,5) and skip it with Esc')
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
    page = f'http://127.0.0.1:{server.server_address[1]}/index.html'
    scenes = [int(s) for s in args.scenes.split(',')] if args.scenes else range(1, 7)
    with tempfile.TemporaryDirectory() as work:
        if args.scenes:
            expected = {scene: capture(args.capture, work, scene)[scene] for scene in scenes}
        else:
            expected = capture(args.capture, work)
        browser = Browser(chromium, os.path.join(work, 'profile'))
        try:
            if args.scenes:
                startups = [run_escape(browser, f'{page}?scene={scene}', expected, scene, args.shots)
                            for scene in scenes]
            else:
                startups = [run_show(browser, page, expected, args.shots),
                            run_silent(browser, page, expected)]
            print(f'page load to menu: {min(startups):.0f} .. {max(startups):.0f} ms')
        finally:
            browser.close()
            server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())

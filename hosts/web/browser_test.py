#!/usr/bin/env python3
"""The web build in headless Chromium, driven through the DevTools protocol over a pipe.

Builds the page (scripts/build-web) and serves its site/ folder from 127.0.0.1.
- The single file, glimt.html, alone in a folder and opened from file://: the whole show with
  its music. Load, check the menu, press Enter, check that Web Audio plays, and screenshot the
  canvas in each scene as the music's cues bring it, comparing its colours with the capture
  machine's frames of the same scene (by colour, not pixel by pixel: the browser runs on the
  wall clock), until the credits line reaches the page. The page's main-thread busy share over
  20 s of scene 3 is printed.
- index.html from file:// says why it cannot play and what to open instead.
- index.html#scene=4 from the server: the show starts with scene 4's colours; Esc held ends it.
- The site: its title, description, preview image and icons, each answered with status 200,
  and no request of the page's answered otherwise.
- A phone (390x844, touch): a tap on NO SOUND starts the show, which the silent song paces to
  its first cue; a long press reaches the credits line. Then a tap on SET MANUAL and one on the
  dialogue's first output start the show with sound, and a double tap goes full screen.
- At each end, the end screen: the last text screen stays and its cursor goes on blinking.
- The hint line in the menu, the show and at the end, in each of these; on a phone the touch
  hint from the start, before any touch.
- A query or fragment that is no well-formed escape (`?%`, `?%E0%A4%A`, `#%`) is ignored: both
  pages run.
- With --scaler: the canvas as the screen shows it equals the desktop's sharp scaler's picture of
  the same refresh, pixel for pixel, at five sizes of the page; at two of them the picture's place
  is a whole multiple of it along one axis, where the canvas keeps the picture's own size and
  the compositor repeats its pixels.
- The processor share of Chromium's renderer and GPU processes and of the page's main thread,
  in the menu and in scene 3, at 700x600 and at 1280x1024, printed as a table (figures only).
Exits 77 (skipped) when Emscripten or Chromium is not installed.

    hosts/web/browser_test.py --capture build/glimt-capture [--host build] [--out DIR]
                              [--shots DIR] [--scenes 2,5] [--scaler build/sharp_scale_raw]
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
import urllib.request
import zlib

SKIPPED = 77
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENE_SECONDS = 2.5      # how long a scene runs before its screenshot
ESC_AT = 7.0             # emulated seconds at which a capture from a scene on holds Esc
CAPTURED_SECONDS = 8.0   # of each scene's start, compared with the screenshot
MIN_LIKENESS = 0.6       # colour likeness of a screenshot to its scene's captured frames
SHARE_SECONDS = 8.0      # over which each processor share is measured
# The page's sizes for the figures, and those at which the canvas is compared with the scaler:
# (CSS width, height, device pixels per CSS pixel). In the show, at 1280x1024 the picture's
# place is 1280x960, four times 320 across; at 900x640 it is 800x600, three times 200 down.
SHARE_SIZES = [(700, 600, 1), (1280, 1024, 1)]
SHARP_SIZES = [(700, 600, 1), (1280, 1024, 1), (1000, 700, 1.5), (390, 844, 3), (900, 640, 1)]
MALFORMED = ['?%', '?%E0%A4%A', '#%']

MENU_HINT = 'click or tap for sound; Esc quits'
TOUCH_MENU_HINT = 'tap a line to start'
SHOW_HINT = 'Esc skips to the end'
TOUCH_SHOW_HINT = 'long press or hold Esc: skips to the end'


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
        self.call('Performance.enable', session=True)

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
                           returnByValue=True, awaitPromise=True)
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


    def touch_hold(self, x, y):
        self.call('Input.dispatchTouchEvent', session=True, type='touchStart',
                  touchPoints=[dict(x=x, y=y)])

    def touch_release(self):
        self.call('Input.dispatchTouchEvent', session=True, type='touchEnd', touchPoints=[])

    def tap(self, x, y):
        """A finger on the screen at (x, y) for a twentieth of a second."""
        self.touch_hold(x, y)
        time.sleep(0.05)
        self.touch_release()

    def on_picture(self, x, y):
        """Page coordinates of the point (x, y), each 0..1 across and down the canvas."""
        box = self.evaluate('(() => { const r = document.getElementById("screen")'
                            '.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()')
        return box[0] + x * box[2], box[1] + y * box[3]

    def hint(self):
        return self.evaluate('document.getElementById("hint").textContent')

    def busy_seconds(self):
        """The main thread's time in tasks so far, and the wall time it was read at."""
        metrics = self.call('Performance.getMetrics', session=True)['metrics']
        return {m['name']: m['value'] for m in metrics}['TaskDuration'], time.monotonic()

    def processes(self):
        """Chromium's processes by kind (renderer, gpu-process, ...): pid -> kind."""
        children = collections.defaultdict(list)
        for entry in os.listdir('/proc'):
            try:
                with open(f'/proc/{entry}/stat') as f:
                    children[int(f.read().rsplit(')', 1)[1].split()[1])].append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
        kinds, todo = {}, [self.process.pid]
        while todo:
            pid = todo.pop()
            todo += children[pid]
            try:
                with open(f'/proc/{pid}/cmdline') as f:
                    words = f.read().replace('\0', ' ').split()
            except OSError:
                continue
            kind = [w[7:] for w in words if w.startswith('--type=')]
            kinds[pid] = kind[0] if kind else 'browser'
        return kinds

    def shares(self, seconds):
        """Percent of one core over `seconds`: renderer, GPU process, the page's main thread."""
        def used(pid):
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
        kinds = {p: k for p, k in self.processes().items() if k in ('renderer', 'gpu-process')}
        before = {p: used(p) for p in kinds}
        busy0, wall0 = self.busy_seconds()
        time.sleep(seconds)
        after = {p: used(p) for p in kinds}
        busy1, wall1 = self.busy_seconds()
        share = collections.Counter()
        for p, k in kinds.items():
            share[k] += 100 * (after[p] - before[p]) / (wall1 - wall0)
        return share['renderer'], share['gpu-process'], 100 * (busy1 - busy0) / (wall1 - wall0)

    def resize(self, width, height, ratio):
        """The page as a window of `width` x `height` CSS pixels would show it."""
        self.call('Emulation.setDeviceMetricsOverride', session=True, width=width,
                  height=height, deviceScaleFactor=ratio, mobile=False)
        # Two browser frames: the canvas takes its new size at the first.
        self.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))')

    def screenshot(self, path):
        """The whole page as it looks."""
        png = self.call('Page.captureScreenshot', session=True, format='png')['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(png))


def serve(directory):
    """A static server of `directory`; its `answers` collect (path, status) of every request."""
    answers = []

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_request(self, code='-', size='-'):
            answers.append((self.path, int(code)))

        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                             functools.partial(Quiet, directory=directory))
    server.answers = answers
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- The runs ----

def open_menu(browser, url, menu, hint=MENU_HINT):
    """Loads the page and checks its first picture, the menu, and the hint; returns the
    start-up time in ms."""
    browser.call('Page.navigate', session=True, url=url)
    startup = browser.wait_for('Module.glimtFirstPicture', 10, 'the menu')
    browser.wait_for('document.body.dataset.state === "menu"', 5, 'the menu state')
    menu_likeness = likeness(browser.canvas_shot(), menu)
    print(f'{os.path.basename(url)}: the menu after {startup:.0f} ms, its colours '
          f'{menu_likeness:.2f} like the capture\'s')
    assert menu_likeness >= MIN_LIKENESS, 'the menu does not look like the capture\'s'
    assert browser.hint() == hint, f'the menu\'s hint: {browser.hint()!r}'
    return startup


def measure_shares(browser, where, figures, shots_dir):
    """The processor shares at each of SHARE_SIZES, added to `figures`."""
    for width, height, ratio in SHARE_SIZES:
        browser.resize(width, height, ratio)
        renderer, gpu, main = browser.shares(SHARE_SECONDS)
        if shots_dir:
            name = f'{where}-{width}x{height}.png'.replace(' ', '')
            browser.screenshot(os.path.join(shots_dir, name))
        figures.append((where, f'{width}x{height}', renderer, gpu, main))
    browser.call('Emulation.clearDeviceMetricsOverride', session=True)


def print_shares(figures):
    print(f'processor share of one core over {SHARE_SECONDS:.0f} s each '
          '(headless Chromium, software compositing):')
    print('where    page       renderer %  gpu process %  both %  main thread %')
    for where, size, renderer, gpu, main in figures:
        print(f'{where:8} {size:9} {renderer:11.1f} {gpu:14.1f} {renderer + gpu:7.1f} '
              f'{main:14.1f}')


def check_sharp(browser, scaler, work, label):
    """The canvas as the screen shows it, against the desktop's sharp scaler given the same
    refresh: the page holds its picture, hands over the refresh it scaled, and the screenshot
    of the canvas in device pixels must equal the scaler's picture of it."""
    view = 'Module.glimtView'
    browser.evaluate(f'{view}.hold = true')
    held = browser.wait_for(f'{view}.held', 5, 'the held picture')
    browser.evaluate('new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))')
    # The whole page as it looks (a clip of it would be drawn anew, and resampled); where a
    # box's edge falls between device pixels is the browser's to round, so the picture is
    # looked for within a pixel of its place.
    box = browser.evaluate('(r => [r.x, r.y, r.width, r.height, devicePixelRatio])'
                           '(document.getElementById("screen").getBoundingClientRect())')
    ratio = box[4]
    png = base64.b64decode(browser.call('Page.captureScreenshot', session=True,
                                        format='png')['data'])
    canvas = base64.b64decode(browser.evaluate(
        '(g => { const d = g.getImageData(0, 0, g.canvas.width, g.canvas.height).data;'
        ' let t = ""; for (let i = 0; i < d.length; i += 0x8000)'
        ' t += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000)); return btoa(t); })'
        f'({view}.context)'))
    browser.evaluate(f'({view}.hold = false, {view}.held = null, {view}.redraw(), 0)')
    shot_width, shot_height, shot = read_png(png)
    width, height = held['width'], held['height']
    source = os.path.join(work, 'held.rgba')
    with open(source, 'wb') as f:
        f.write(base64.b64decode(held['source']))

    def sharp(to_width, to_height):
        scaled = os.path.join(work, 'scaled.rgba')
        subprocess.run([scaler, str(held['source_width']), str(held['source_height']),
                        str(to_width), str(to_height), source, scaled], check=True)
        with open(scaled, 'rb') as f:
            return f.read()
    # Along an axis where the place is a whole multiple of the picture, the canvas keeps the
    # picture's size and the compositor repeats its pixels.
    rgba = sharp(width, height)
    in_canvas = sharp(held['canvas_width'], held['canvas_height'])
    expected = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        expected[channel::3] = rgba[channel::4]
    row = width * 3
    at_x, at_y = round(box[0] * ratio), round(box[1] * ratio)

    def unlike(dx, dy):
        """Rows of the picture placed at (dx, dy) in the screenshot that differ from it."""
        if dx < 0 or dy < 0 or dx + width > shot_width or dy + height > shot_height:
            return height
        return sum(shot[((dy + y) * shot_width + dx) * 3:][:row] != expected[y * row:][:row]
                   for y in range(height))
    wrong, dx, dy = min((unlike(at_x + i, at_y + j), i, j) for i in (-1, 0, 1) for j in (-1, 0, 1))
    print(f'{label}: {held["source_width"]}x{held["source_height"]} scaled to {width}x{height}, '
          f'the canvas ({held["canvas_width"]}x{held["canvas_height"]}) '
          f'{"equal to" if canvas == in_canvas else "unlike"} the sharp scaler\'s, on '
          f'screen {wrong} rows unlike it (placed {dx:+d}, {dy:+d})')
    assert canvas == in_canvas, f'{label}: the canvas does not hold the sharp scaler\'s picture'
    assert wrong == 0, f'{label}: the screen does not show the sharp scaler\'s picture'


def check_sharp_sizes(browser, scaler, work, what):
    for width, height, ratio in SHARP_SIZES:
        browser.resize(width, height, ratio)
        time.sleep(0.2)
        check_sharp(browser, scaler, work, f'{what} at {width}x{height}, {ratio} pixels a pixel')
    browser.call('Emulation.clearDeviceMetricsOverride', session=True)


def check_malformed(browser, urls, menu):
    """A query or fragment no one could decode is ignored: the page plays."""
    for url in urls:
        for suffix in MALFORMED:
            browser.call('Page.navigate', session=True, url='about:blank')
            open_menu(browser, url + suffix, menu)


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


def check_end(browser, last_line, ran):
    """The credits line and what ran, in the hint line."""
    browser.wait_for('document.body.dataset.ended === "0"', 60, 'the end of the show')
    hint = browser.hint()
    print(f'the page ends with {hint!r}')
    assert last_line in hint, 'the credits line did not reach the page'
    assert hint.endswith(ran), f'the end does not say {ran!r}'
    # The end screen: the machine goes on refreshing, and the cursor's blinks are repainted.
    paints = browser.evaluate('Module.glimtView.paints')
    browser.wait_for(f'Module.glimtView.paints > {paints}', 2, 'the cursor blinking at the end')


def check_sound(browser):
    """Web Audio runs, and what it has scheduled is not silence."""
    state = browser.evaluate('(a => a && [a.ctx.state, a.ctx.sampleRate, a.next, a.sources.some('
                             's => s.buffer.getChannelData(0).some(v => v !== 0))])'
                             '(Module.glimtAudio)')
    print(f'Web Audio: {state[0]} at {state[1]} Hz' if state else 'Web Audio: none')
    assert state and state[0] == 'running' and state[2] > 0, 'no sound scheduled'
    assert state[3], 'the sound scheduled is silent'


def run_show(browser, url, expected, shots_dir):
    """The whole show with its music: each scene starts on its cue from the sound heard."""
    startup = open_menu(browser, url, expected[1][0])
    figures = []
    measure_shares(browser, 'menu', figures, shots_dir)
    t0 = time.monotonic()
    browser.key('Enter', 'Enter', 13, '\r')
    check_scene(browser, 1, expected, shots_dir, 20)
    check_sound(browser)
    assert browser.hint() == SHOW_HINT, f'the show\'s hint: {browser.hint()!r}'
    for scene in range(2, 7):
        check_scene(browser, scene, expected, shots_dir, 60)
        if scene == 3:
            measure_shares(browser, 'scene 3', figures, shots_dir)
    check_end(browser, expected[6][2], 'the show ran scenes 1 to 6')
    if shots_dir:
        browser.screenshot(os.path.join(shots_dir, 'end-screen.png'))
    print_shares(figures)
    print(f'the whole show: {time.monotonic() - t0:.0f} s, gaps in the sound: '
          f'{browser.evaluate("Module.glimtAudio.underruns || 0")}')
    return startup


def run_escape(browser, url, expected, scene, shots_dir, scaler=None, work=None):
    """The page at scene N (`#scene=N`): the show starts there; then Esc held to the end.
    With a scaler, the canvas is compared with it in the menu and in the scene."""
    startup = open_menu(browser, url, expected[scene][0])
    if scaler:
        check_sharp(browser, scaler, work, 'the menu')
    browser.key('Enter', 'Enter', 13, '\r')
    check_scene(browser, scene, expected, shots_dir, 20)
    if scaler:
        check_sharp_sizes(browser, scaler, work, f'scene {scene}')
    first = browser.evaluate('Module.glimtScenes[0]')
    assert first == scene, f'the show started with scene {first}'
    browser.key('Escape', 'Escape', 27, up=False)  # held to the end
    check_end(browser, expected[scene][2],
              f'the show ran scene {scene}' + (', then Esc skipped to the end' if scene < 6 else ''))
    browser.key('Escape', 'Escape', 27)
    return startup


def run_phone(browser, url, expected, shots_dir):
    """A phone held upright: a tap on NO SOUND starts the show (the silent output paces the
    song by the clock, so the first cue still comes); a long press ends it."""
    browser.call('Emulation.setDeviceMetricsOverride', session=True, width=390, height=844,
                 deviceScaleFactor=3, mobile=True)
    browser.call('Emulation.setTouchEmulationEnabled', session=True, enabled=True, maxTouchPoints=5)
    try:
        startup = open_menu(browser, url, expected[1][0], TOUCH_MENU_HINT)
        width, height = browser.evaluate('(r => [r.width, r.height])'
                                         '(document.getElementById("screen").getBoundingClientRect())')
        print(f'phone: the picture {width:.0f}x{height:.0f} on a 390x844 screen')
        assert abs(width - 390) < 1 and abs(height - 292.5) < 1, 'the picture does not fill the width at 4:3'
        if shots_dir:
            browser.screenshot(os.path.join(shots_dir, 'phone-menu.png'))
        browser.tap(*browser.on_picture(0.5, 19.5 / 25))  # the NO SOUND caption
        check_scene(browser, 1, expected, None, 20)
        assert browser.hint() == TOUCH_SHOW_HINT, f'the show\'s hint on a phone: {browser.hint()!r}'
        assert browser.evaluate('getComputedStyle(document.getElementById("esc")).display') == 'block', \
            'no Esc button on a touch screen'
        if shots_dir:
            browser.screenshot(os.path.join(shots_dir, 'phone-scene.png'))
        browser.wait_for('document.body.dataset.scene === "2"', 15, 'the silent song ending scene 1')
        assert browser.evaluate('!Module.glimtAudio || Module.glimtAudio.next === 0'), 'sound played'
        browser.touch_hold(*browser.on_picture(0.5, 0.5))  # a long press, held to the end
        check_end(browser, expected[6][2], 'the show ran scenes 1 to 2, then Esc skipped to the end')
        browser.touch_release()
        # Again with SET MANUAL: the dialogue's numbered output is tapped, and the show plays
        # with sound; a double tap takes the picture to full screen.
        browser.call('Page.navigate', session=True, url=url)
        browser.wait_for('document.body.dataset.state === "menu"', 10, 'the menu again')
        browser.tap(*browser.on_picture(0.5, 12 / 25))  # the SET MANUAL caption
        # On a loaded host the page may show the menu before it takes taps: a tap that changed
        # nothing (the menu still up) is given again.
        try:
            browser.wait_for('document.body.dataset.state === "dialogue"', 10, 'the sound dialogue')
        except AssertionError:
            if browser.evaluate('document.body.dataset.state') != 'menu':
                raise
            browser.tap(*browser.on_picture(0.5, 12 / 25))
            browser.wait_for('document.body.dataset.state === "dialogue"', 20, 'the sound dialogue')
        print(f'the sound dialogue on a phone: {browser.hint()!r}')
        browser.tap(*browser.on_picture(0.2, 1.5 / 25))  # "  1 - Web Audio ...", the second row
        browser.wait_for('document.body.dataset.scene === "1"', 10, 'the show after the dialogue')
        check_sound(browser)
        x, y = browser.on_picture(0.5, 0.5)
        browser.tap(x, y)
        time.sleep(0.1)
        browser.tap(x, y)
        browser.wait_for('document.fullscreenElement && document.fullscreenElement.id === "stage"', 5,
                         'full screen after a double tap')
    finally:
        browser.call('Emulation.setTouchEmulationEnabled', session=True, enabled=False)
        browser.call('Emulation.clearDeviceMetricsOverride', session=True)
    return startup


def check_disk_page(browser, site):
    """The multi-file page opened from a disk cannot load its WebAssembly, and says so."""
    browser.call('Page.navigate', session=True, url='file://' + os.path.join(site, 'index.html'))
    browser.wait_for('document.body.dataset.ended === "abort"', 10, 'the page from disk giving up')
    hint = browser.hint()
    print(f'index.html from disk: {hint!r}')
    assert 'glimt.html' in hint, 'the page from disk does not say what to open'


HEAD = '''(() => {
  const meta = n => (document.querySelector(`meta[name="${n}"],meta[property="${n}"]`) || {}).content;
  const links = '[rel~="icon"],[rel="apple-touch-icon"],[rel="manifest"]';
  return {title: document.title, description: meta('description'), image: meta('og:image'),
          card: meta('twitter:card'), twitter_image: meta('twitter:image'),
          links: [...document.querySelectorAll(links)].map(l => l.getAttribute('href'))};
})()'''


def check_site(browser, server, page):
    """What a link to the page shows before anyone opens it, and what the page asked for."""
    head = browser.evaluate(HEAD)
    print(f'the page: {head["title"]!r}, a description of {len(head["description"] or "")} '
          f'characters, preview {head["image"]}, icons and manifest {head["links"]}')
    assert head['title'].startswith('GLIMT') and len(head['description'] or '') > 50
    assert head['card'] == 'summary_large_image' and head['image'] == head['twitter_image']
    base = page.rsplit('/', 1)[0] + '/'
    for name in [head['image'], 'poster.png'] + head['links']:
        with urllib.request.urlopen(base + name) as answer:
            assert answer.status == 200, f'{name}: {answer.status}'
            body = answer.read()
        if name == head['image']:
            width, height = struct.unpack('>II', body[16:24])
            assert (width, height) == (1200, 630), f'the preview is {width}x{height}'
    refused = [a for a in server.answers if a[1] not in (200, 304)]
    assert not refused, f'requests not answered: {refused}'


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--capture', required=True, help='the glimt-capture program')
    parser.add_argument('--host', help='a native build directory: its generated sources, '
                        'glimt-capture and icons (else build-web makes its own)')
    parser.add_argument('--out', default=os.path.join(ROOT, 'build-web'), help='the web build')
    parser.add_argument('--shots', help='keep the screenshots here')
    parser.add_argument('--scaler', help='the sharp_scale_raw program: compare the canvas '
                        'with the desktop\'s sharp scaling')
    parser.add_argument('--scenes', help='instead of the whole test, load the page at each of '
                        'these scenes (e.g. 2,5) and skip it with Esc')
    args = parser.parse_args()

    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not shutil.which('emcc') or not chromium:
        print('SKIPPED: the web test needs Emscripten and Chromium (bash scripts/install-deps --test)')
        return SKIPPED

    t0 = time.monotonic()
    env = dict(os.environ)
    if args.host:
        env['GLIMT_HOST_BUILD'] = os.path.abspath(args.host)
    subprocess.run(['bash', os.path.join(ROOT, 'scripts', 'build-web'), args.out], check=True, env=env)
    print(f'web build: {time.monotonic() - t0:.0f} s')
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    site = os.path.join(os.path.abspath(args.out), 'site')
    server = serve(site)
    page = f'http://127.0.0.1:{server.server_address[1]}/index.html'
    scenes = [int(s) for s in args.scenes.split(',')] if args.scenes else [4]
    whole = not args.scenes
    with tempfile.TemporaryDirectory() as work:
        expected = {scene: capture(args.capture, work, scene)[scene] for scene in scenes}
        if whole:
            show = capture(args.capture, work)
            # The single file alone in a folder, as a mail attachment or a USB stick has it.
            alone = os.path.join(work, 'attachment')
            os.makedirs(alone)
            shutil.copy(os.path.join(args.out, 'glimt.html'), alone)
        browser = Browser(chromium, os.path.join(work, 'profile'))
        try:
            startups = []
            if whole:
                startups.append(run_show(browser, 'file://' + os.path.join(alone, 'glimt.html'),
                                         show, args.shots))
                check_disk_page(browser, site)
            startups += [run_escape(browser, f'{page}#scene={scene}', expected, scene, args.shots,
                                    args.scaler, work)
                         for scene in scenes]
            if whole:
                check_site(browser, server, page)
                check_malformed(browser, [page, 'file://' + os.path.join(alone, 'glimt.html')],
                                show[1][0])
                startups.append(run_phone(browser, page, show, args.shots))
            print(f'page load to menu: {min(startups):.0f} .. {max(startups):.0f} ms')
        finally:
            browser.close()
            server.shutdown()
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""A finished glimt-capture .mp4 in headless Chromium, served with and without byte ranges.

A server that answers every request with the whole file (as Python's own does) lets a browser
read the file only from its start: the length and the index must be in the header, before the
pictures. The test makes a short .mp4 and serves it beside a page with a <video>: from such a
server Chromium must report the file's whole length and play it to its end; from one that
answers ranges it must also seek into the middle. (Chromium seeks nothing that a server sends
only whole, whatever the file: it reports such a video's seekable range as 0 to 0.)
Exits 77 (skipped) when Chromium is not installed or plays no H.264.

    tests/video_playback_test.py --capture build/glimt-capture
"""
import argparse
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'hosts', 'web'))
from browser_test import Browser, serve  # noqa: E402

SECONDS = 6  # the run's length: --esc-at
PAGE = '<!doctype html><video id="v" src="show.mp4" muted preload="auto"></video>'


def serve_ranges(directory):
    """A static server of `directory` that answers "Range: bytes=A-B" with 206 and that part."""
    class Ranges(http.server.SimpleHTTPRequestHandler):
        def send_head(self):
            match = re.fullmatch(r'bytes=(\d+)-(\d*)', self.headers.get('Range', ''))
            path = self.translate_path(self.path)
            if not match or not os.path.isfile(path):
                return super().send_head()
            size = os.path.getsize(path)
            first = int(match.group(1))
            last = min(int(match.group(2)) if match.group(2) else size - 1, size - 1)
            body = open(path, 'rb')
            body.seek(first)
            self.send_response(206)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Accept-Ranges', 'bytes')
            self.send_header('Content-Range', f'bytes {first}-{last}/{size}')
            self.send_header('Content-Length', str(last - first + 1))
            self.end_headers()
            self.remaining = last - first + 1
            return body

        def copyfile(self, source, target):
            if not hasattr(self, 'remaining'):
                return super().copyfile(source, target)
            target.write(source.read(self.remaining))

        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0),
                                             functools.partial(Ranges, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def open_video(browser, server):
    url = f'http://127.0.0.1:{server.server_address[1]}/'
    browser.call('Page.navigate', session=True, url=url)
    wait_for(browser, 'document.readyState === "complete" && !!window.v', 10, 'the page')


def header_length(path):
    """The length ffprobe reads from the file's header."""
    out = subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'format=duration', '-of',
                          'json', path], capture_output=True, text=True, check=True).stdout
    return float(json.loads(out)['format']['duration'])


def wait_for(browser, expression, seconds, what):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = browser.evaluate(expression)
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f'{what}: not within {seconds} s '
                         f'(error: {browser.evaluate("String(v.error && v.error.message)")})')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--capture', required=True)
    args = parser.parse_args()
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('skipped: no Chromium')
        return 77
    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, 'site')
        os.mkdir(site)
        subprocess.run([args.capture, '--quiet', '--esc-at', str(SECONDS), '--size', '320x240',
                        '--video', os.path.join(site, 'show.mp4')], check=True,
                       stdout=subprocess.DEVNULL)
        length = header_length(os.path.join(site, 'show.mp4'))
        with open(os.path.join(site, 'index.html'), 'w') as page:
            page.write(PAGE)
        whole, ranges = serve(site), serve_ranges(site)
        browser = Browser(chromium, os.path.join(work, 'profile'))
        try:
            open_video(browser, whole)
            if not browser.evaluate('v.canPlayType(\'video/mp4; codecs="avc1.640028"\')'):
                print('skipped: this Chromium plays no H.264')
                return 77
            wait_for(browser, 'v.readyState >= 1', 20, 'the length')
            shown = browser.evaluate('v.duration')
            print(f'without ranges: {shown:.3f} s in Chromium, {length:.3f} s in the header')
            assert abs(shown - length) < 0.05, f'Chromium says {shown} s, the header {length} s'
            browser.evaluate('v.playbackRate = 4; v.play(); 0')
            wait_for(browser, 'v.ended', 20, 'playing to the end')
            at = browser.evaluate('v.currentTime')
            assert abs(at - length) < 0.1, f'it ended at {at} s'
            assert ('/show.mp4', 200) in whole.answers, whole.answers

            open_video(browser, ranges)
            wait_for(browser, 'v.readyState >= 1', 20, 'the length')
            browser.evaluate('window.seeked = false; '
                             'v.addEventListener("seeked", () => seeked = true); '
                             f'v.currentTime = {length / 2}; 0')
            wait_for(browser, 'seeked && v.readyState >= 2', 20, 'the seek')
            at = browser.evaluate('v.currentTime')
            print(f'with ranges: seeked to {at:.3f} s')
            assert abs(at - length / 2) < 0.1, f'the seek landed at {at} s'
        finally:
            browser.close()
            whole.shutdown()
            ranges.shutdown()
    print('1 passed, 0 failed')
    return 0


if __name__ == '__main__':
    sys.exit(main())

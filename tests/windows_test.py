#!/usr/bin/env python3
"""The Windows build under Wine.

  windows_test.py build --root SRC --build BUILD
      cross-builds the libraries (once: they are kept in BUILD/windows/build/deps), both
      programs and the zip with scripts/build-windows into BUILD/windows, with BUILD's own
      generated sources, and checks what the zip holds;
  windows_test.py trace --root SRC --build BUILD
      the golden traces of a whole run (NO SOUND and AUTODETECT SOUND) from glimt-trace.exe,
      line for line as tests/golden/ has them, and glimt-capture.exe's event log with NO SOUND
      byte for byte as the native glimt-capture writes it;
  windows_test.py wav --root SRC --build BUILD
      a WAV written to a name with letters outside ASCII, byte for byte as the native one;
  windows_test.py window --root SRC --build BUILD
      glimt.exe under Xvfb: its window opens with the menu (its colours in the shares of the
      capture's menu), F12 saves both screenshots in the Pictures folder, F11 and Alt+Enter
      toggle full screen, Return starts the show, Esc held ends it with the credits line on
      standard output, and the end screen stays until a key, then exit code 0. Screenshots of
      the menu and of the first scene are kept as BUILD/windows/menu-under-wine.png and
      show-under-wine.png.

Exit code 77 (skipped) where the mingw-w64 compiler, Wine or (for the window) Xvfb, xdotool
or xwd is missing: scripts/install-deps --test installs them.
"""
import argparse
import getpass
import glob
import importlib.util
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

SKIP = 77
WINE = "/usr/lib/wine/wine64"
MINGW = "x86_64-w64-mingw32-g++-posix"
CREDITS = "GLIMT - code, music, pixels by the GLIMT team 2026"
ZIP_NAME = "glimt-1.0.0-win64.zip"
ZIP_FILES = ["glimt-1.0.0-win64/" + name for name in
             ["LICENSE.txt", "README.txt", "file_id.diz", "glimt-capture.exe", "glimt.exe"]]
SYSTEM_DLLS = {name + ".dll" for name in [
    "kernel32", "user32", "gdi32", "advapi32", "shell32", "ole32", "oleaut32", "imm32", "setupapi",
    "version", "winmm", "msvcrt", "dinput8", "uuid", "cfgmgr32", "comdlg32"]}
# Letters of several scripts, and a space: each must reach the file system as it was given.
WIDE_NAME = "Sång für Ωmega 音楽.wav"


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def windows_dir(args):
    return os.path.join(args.build, "windows")


def wine_env(args, prefix="wine", **more):
    """Wine's settings; the window test has a prefix of its own, since Wine's desktop process
    keeps the display of the program that started it for all that share its prefix."""
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(windows_dir(args), "build", prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer dialogue
    env.pop("DISPLAY", None)
    env.update(more)
    return env


def wine(args, exe, arguments, **kwargs):
    command = [WINE, os.path.join(windows_dir(args), "bin", exe)] + arguments
    print("$", " ".join(command), flush=True)
    return subprocess.run(command, **kwargs)


def need_tools(*tools):
    if not shutil.which(MINGW):
        skip(f"{MINGW} is missing")
    if not os.access(WINE, os.X_OK):
        skip(f"{WINE} is missing")
    for tool in tools:
        if not shutil.which(tool):
            skip(f"{tool} is missing")


def build(args):
    need_tools()
    out = windows_dir(args)
    env = dict(os.environ, GLIMT_HOST_BUILD=args.build, JOBS=os.environ.get("JOBS", "4"))
    result = subprocess.run(["bash", os.path.join(args.root, "scripts", "build-windows"), out],
                            env=env)
    if result.returncode != 0:
        return "scripts/build-windows failed"
    with zipfile.ZipFile(os.path.join(out, ZIP_NAME)) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        if names != ZIP_FILES:
            return f"the zip holds {names}, not {ZIP_FILES}"
        for name in names:
            if name.endswith(".exe") and z.read(name)[:2] != b"MZ":
                return f"{name} is not a Windows program"
            if name.endswith((".txt", ".diz")) and b"\n" in z.read(name).replace(b"\r\n", b""):
                return f"{name} has lines without Windows line ends"
    # Nothing but Windows' own DLLs: the zip is all a user needs.
    for exe in ["glimt.exe", "glimt-capture.exe"]:
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", os.path.join(out, "bin", exe)],
                              capture_output=True, text=True, check=True).stdout
        imports = {line.split()[-1].lower() for line in dump.splitlines() if "DLL Name:" in line}
        if not imports or imports - SYSTEM_DLLS:
            return f"{exe} needs DLLs that Windows does not have: {sorted(imports - SYSTEM_DLLS)}"
    # The first run makes the Wine prefix the other tests share.
    version = wine(args, "glimt-capture.exe", ["--version"], env=wine_env(args),
                   capture_output=True, text=True)
    if version.stdout.strip() != "glimt-capture (glimt) 1.0.0":
        return f"glimt-capture.exe --version says {version.stdout!r} {version.stderr!r}"
    return None


def golden_lines(text):
    """The refresh and sound lines of a trace, without its comments."""
    return [line.rstrip("\r") for line in text.splitlines()
            if line.strip() and not line.startswith("#")]


def trace(args):
    need_tools()
    failures = []
    for sound, name in [("none", "no-sound.txt"), ("auto", "autodetect-sound.txt")]:
        with open(os.path.join(args.root, "tests", "golden", name)) as f:
            golden = golden_lines(f.read())
        with tempfile.TemporaryDirectory(prefix="glimt-wine-") as scratch:
            run = wine(args, "glimt-trace.exe", [sound], env=wine_env(args), cwd=scratch,
                       capture_output=True, text=True)
        got = golden_lines(run.stdout)
        same = sum(a == b for a, b in zip(golden, got))
        print(f"{name}: {same} of {len(golden)} lines as in tests/golden ({len(got)} written)")
        if run.returncode != 0 or got != golden:
            first = next((i for i, (a, b) in enumerate(zip(golden, got)) if a != b),
                         min(len(golden), len(got)))
            failures.append(f"{name}: line {first} differs: golden "
                            f"{golden[first] if first < len(golden) else '(none)'!r}, under Wine "
                            f"{got[first] if first < len(got) else '(none)'!r}; "
                            f"exit {run.returncode}")
    with tempfile.TemporaryDirectory(prefix="glimt-wine-") as scratch:
        subprocess.run([args.capture, "--quiet", "--sound", "none", "--log", "native.jsonl"],
                       cwd=scratch, check=True)
        run = wine(args, "glimt-capture.exe", ["--quiet", "--sound", "none", "--log", "wine.jsonl"],
                   env=wine_env(args), cwd=scratch, capture_output=True, text=True)
        with open(os.path.join(scratch, "native.jsonl"), "rb") as f:
            native = f.read()
        wine_log = b""
        if run.returncode == 0:
            with open(os.path.join(scratch, "wine.jsonl"), "rb") as f:
                wine_log = f.read()
        if run.returncode != 0 or wine_log != native:
            failures.append(f"glimt-capture.exe's log differs from the native one "
                            f"(exit {run.returncode}, {len(wine_log)} bytes against "
                            f"{len(native)}): {run.stderr}")
        left = sorted(os.listdir(scratch))
        if left != ["native.jsonl", "wine.jsonl"]:
            failures.append(f"the runs left {left} behind")
        last = json.loads(native.splitlines()[-1])
        if last != {"t": last.get("t"), "refresh": last.get("refresh"), "event": "exit", "code": 0}:
            failures.append(f"the native log ends with {last}")
    return "\n".join(failures) or None


def wav(args):
    need_tools()
    options = ["--quiet", "--sound", "auto", "--scene", "2", "--esc-at", "3"]
    with tempfile.TemporaryDirectory(prefix="glimt-wine-") as top:
        # The run's folder has such a name too: the module file goes there and away again.
        scratch = os.path.join(top, "Ordner Ωμέγα")
        os.mkdir(scratch)
        subprocess.run([args.capture] + options + ["--wav", "native.wav"], cwd=scratch, check=True)
        run = wine(args, "glimt-capture.exe", options + ["--wav", WIDE_NAME], env=wine_env(args),
                   cwd=scratch, capture_output=True, text=True)
        left = sorted(os.listdir(scratch))
        if run.returncode != 0:
            return (f"glimt-capture.exe --wav {WIDE_NAME!r} ended with {run.returncode}: "
                    f"{run.stderr}")
        if left != sorted(["native.wav", WIDE_NAME]):
            return f"the folder holds {left}, not the WAV under {WIDE_NAME!r} (and nothing else)"
        with open(os.path.join(scratch, "native.wav"), "rb") as a, \
                open(os.path.join(scratch, WIDE_NAME), "rb") as b:
            native, written = a.read(), b.read()
        if native != written or len(native) < 44 + 3 * 4 * 44100:
            return (f"the WAV differs from the native one ({len(written)} bytes against "
                    f"{len(native)})")
        print(f"{WIDE_NAME}: {len(written)} bytes, as the native glimt-capture writes it")
    return None


# ---- The window ----

def browser_test_module(args):
    """The web test's PNG reader and colour shares, so both tests measure pictures alike."""
    spec = importlib.util.spec_from_file_location(
        "browser_test", os.path.join(args.root, "hosts", "web", "browser_test.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_xwd(data, area):
    """The RGB bytes of `area` (x, y, width, height) of an xwd dump of a TrueColor screen."""
    header = struct.unpack(">25I", data[:100])
    header_size, bits_per_pixel = header[0], header[11]
    bytes_per_line, colour_entries = header[12], header[19]
    step = bits_per_pixel // 8
    start = header_size + colour_entries * 12
    x, y, width, height = area
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[start + (y + row) * bytes_per_line + x * step:][:width * step]
        out = row * width * 3
        rgb[out:out + width * 3:3] = line[2::step]
        rgb[out + 1:out + width * 3:3] = line[1::step]
        rgb[out + 2:out + width * 3:3] = line[0::step]
    return bytes(rgb)


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as f:
        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Display:
    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()

    def tool(self, *command):
        result = subprocess.run(list(command), env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True)
        return result.stdout if result.returncode == 0 else None

    def close(self):
        self.server.terminate()
        self.server.wait()


def window(args):
    need_tools("Xvfb", "xdotool", "xwd")
    web = browser_test_module(args)
    failures = []
    with tempfile.TemporaryDirectory(prefix="glimt-wine-") as scratch:
        # The menu as the capture machine shows it, a refresh every half second: the band's
        # colours move, so the screenshot is held against the likest of them.
        frames = os.path.join(scratch, "frames")
        subprocess.run([args.capture, "--quiet", "--sound", "none", "--menu-seconds", "8",
                        "--esc-at", "8", "--frames", frames],
                       cwd=scratch, check=True, stdout=subprocess.DEVNULL)
        menu = []
        for index in range(70, 8 * 70, 35):
            with open(os.path.join(frames, f"{index:06d}.png"), "rb") as f:
                menu.append(web.png_colours(f.read()))
        # Wine on a heavily loaded host now and then cannot make its first window on a new
        # display ("Couldn't create window"): that start alone is tried once more.
        for attempt in range(2):
            failures, err_text = window_run(args, scratch, menu, web)
            if not failures or attempt == 1 or "Couldn't create window" not in err_text:
                break
            print("Wine could not create the window; trying once more")
        if failures:
            failures.append("standard error: " + err_text)
    return "\n".join(failures) or None


def window_run(args, scratch, menu, web):
    """One run of glimt.exe on a display of its own: the failures, and its standard error."""
    failures = []
    pictures = window_prefix_pictures(args)
    display = Display()
    out_path, err_path = os.path.join(scratch, "out.txt"), os.path.join(scratch, "err.txt")
    with open(out_path, "w") as out, open(err_path, "w") as err:
        env = wine_env(args, "wine-window", DISPLAY=display.name, SDL_AUDIODRIVER="dummy")
        env.pop("GLIMT_END_SCREEN", None)  # the end screen is part of what is tried
        glimt = subprocess.Popen([WINE, os.path.join(windows_dir(args), "bin", "glimt.exe")],
                                 cwd=scratch, env=env, stdout=out, stderr=err)
    try:
        failures += drive_window(args, display, glimt, menu, web, out_path, pictures)
    finally:
        if glimt.poll() is None:
            glimt.kill()
            glimt.wait()
        # Wine's server and desktop of this prefix end with the display.
        subprocess.run([os.path.join(os.path.dirname(WINE), "wineserver"), "-k"],
                       env=wine_env(args, "wine-window"))
        display.close()
    return failures, open(err_path).read()


def window_prefix_pictures(args):
    """The window test's Pictures folder, made a folder of the prefix's own: Wine links it to
    the user's real one, where a test must leave nothing. Emptied of earlier screenshots."""
    env = wine_env(args, "wine-window")
    if not os.path.isdir(env["WINEPREFIX"]):
        wine(args, "glimt.exe", ["--version"], env=env, capture_output=True)  # makes the prefix
    pictures = os.path.join(env["WINEPREFIX"], "drive_c", "users", getpass.getuser(), "Pictures")
    if os.path.islink(pictures):
        os.unlink(pictures)
    shutil.rmtree(os.path.join(pictures, "glimt"), ignore_errors=True)
    os.makedirs(pictures, exist_ok=True)
    return os.path.join(pictures, "glimt")


def wait_for(condition, seconds, process=None):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        if process is not None and process.poll() is not None:
            return condition()
        time.sleep(0.2)
    return None


def placement(display, window_id):
    """The window's (x, y, width, height) on the screen."""
    shell = display.tool("xdotool", "getwindowgeometry", "--shell", window_id) or b""
    geometry = dict(line.split("=", 1) for line in shell.decode().split())
    return tuple(int(geometry.get(k, -1)) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def drive_window(args, display, glimt, menu, web, out_path, pictures):
    def output():
        with open(out_path, errors="replace") as f:
            return f.read()
    found = wait_for(lambda: display.tool("xdotool", "search", "--name", "^GLIMT$"), 60, glimt)
    if not found:
        return [f"no window named GLIMT (exit {glimt.poll()})"]
    window_id = found.split()[0].decode()
    area = placement(display, window_id)
    failures = []
    if area[2] * 3 != area[3] * 4:
        failures.append(f"the window opens at {area[2]}x{area[3]}, not 4:3")
    best, shot = 0.0, None
    for _ in range(10):  # the window takes a moment to show its first picture
        time.sleep(1.0)
        shot = read_xwd(display.tool("xwd", "-root", "-silent"), area)
        best = max(web.likeness(web.colours(shot), frame) for frame in menu)
        if best > 0.8:
            break
    write_png(os.path.join(windows_dir(args), "menu-under-wine.png"), area[2], area[3], shot)
    print(f"the menu's colours under Wine: {best:.2f} like the capture's")
    if best <= 0.8:
        failures.append(f"the window does not show the menu (likeness {best:.2f})")
    display.tool("xdotool", "windowfocus", window_id)
    # F12 in the menu: the refresh and the window's picture in Pictures\glimt.
    display.tool("xdotool", "key", "F12")
    def screenshots():
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(pictures, "*.png")))
    saved = wait_for(lambda: screenshots() if len(screenshots()) == 2 else None, 10, glimt)
    stems = [name[:-4] for name in saved or []
             if re.fullmatch(r"glimt-\d{4}-\d\d-\d\d-\d{6}\.png", name)]
    expected = [stems[0] + ".png", f"{stems[0]}-{area[2]}x{area[3]}.png"] if stems else []
    if not stems or sorted(saved) != sorted(expected):
        failures.append(f"F12 saved {saved} in {pictures}, not the two screenshots")
    # F11 makes the window the whole screen, Alt+Enter gives it its place back.
    display.tool("xdotool", "key", "F11")
    def moved():
        now = placement(display, window_id)
        return now if now != area else None
    full = wait_for(moved, 5)
    if full != (0, 0, 1280, 1024):
        failures.append(f"F11 gave the window {full}, not the whole 1280x1024 screen")
    display.tool("xdotool", "key", "alt+Return")
    if not wait_for(lambda: placement(display, window_id) == area, 5):
        failures.append("Alt+Enter did not give the window its place back")
    display.tool("xdotool", "keydown", "Return")
    time.sleep(0.3)
    display.tool("xdotool", "keyup", "Return")
    if not wait_for(lambda: "Free EMS after loading" in output(), 30, glimt):
        return failures + [f"Return did not start the show; output: {output()!r}"]
    time.sleep(3.0)
    # The first scene in mode 13h: mostly black, but a picture, not a black or flat window.
    show = read_xwd(display.tool("xwd", "-root", "-silent"), area)
    write_png(os.path.join(windows_dir(args), "show-under-wine.png"), area[2], area[3], show)
    shares = web.colours(show)
    if len(shares) < 3 or shares.get(0, 0.0) > 0.99:
        failures.append(f"the show's window is black or flat ({len(shares)} colours, "
                        f"{shares.get(0, 0.0):.3f} black)")
    # Esc held skips the show to its credits line; the end screen then keeps the window until
    # a fresh key.
    display.tool("xdotool", "keydown", "Escape")
    credits = wait_for(lambda: CREDITS in output(), 60, glimt)
    time.sleep(1.0)  # the held key repeats meanwhile
    display.tool("xdotool", "keyup", "Escape")
    if not credits:
        return failures + [f"no credits line on standard output with Esc held: {output()!r}"]
    def title():
        return (display.tool("xdotool", "getwindowname", window_id) or b"").decode(errors="replace")
    if not wait_for(lambda: "press a key or click to close" in title(), 10, glimt):
        failures.append(f"no end screen after the show (exit {glimt.poll()}, title {title()!r})")
    display.tool("xdotool", "key", "space")
    try:
        code = glimt.wait(30)
    except subprocess.TimeoutExpired:
        code = None
    if code != 0:
        failures.append(f"glimt.exe did not end with a key on the end screen (exit {code})")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["build", "trace", "wav", "window"])
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--capture", help="the native glimt-capture (default BUILD/glimt-capture)")
    args = parser.parse_args()
    args.capture = args.capture or os.path.join(args.build, "glimt-capture")
    failure = {"build": build, "trace": trace, "wav": wav, "window": window}[args.step](args)
    if failure:
        print("FAILED: " + failure)
        sys.exit(1)


main()

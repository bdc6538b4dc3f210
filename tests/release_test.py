#!/usr/bin/env python3
"""The release as a user receives it.

  release_test.py install --cmake CMAKE --build BUILD
      installs into a temporary prefix, compares the file list with the expected one, looks at
      the icons' sizes and at the program the desktop entry starts, compares the metainfo's
      screenshots with the ones the build made, and runs desktop-file-validate, appstreamcli
      validate --no-net and man --warnings on what was installed (each skipped with a message
      where it is missing);
  release_test.py deb --cpack CPACK --build BUILD
      builds the two Debian packages, glimt and glimt-capture, runs lintian --pedantic on them
      (any error, warning or pedantic remark fails), looks at their control fields, unpacks
      glimt-capture with dpkg-deb -x and runs it: --version and a 3-second capture.

Exit code 77 (skipped) where the tools a step needs are missing.
"""
import argparse
import configparser
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
ICON_SIZES = [16, 32, 48, 64, 128, 256, 512]
APP_ID = "io.github.glimt.glimt"
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ["glimt", "glimt-capture"]
EXPECTED = sorted(
    [f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml"]
    + [f"share/icons/hicolor/{n}x{n}/apps/glimt.png" for n in ICON_SIZES]
    + [path for p in PROGRAMS for path in (
        f"games/{p}", f"share/man/man6/{p}.6.gz", f"share/bash-completion/completions/{p}",
        f"share/doc/{p}/copyright", f"share/doc/{p}/changelog.gz")])


def run(command, **kwargs):
    print("$", " ".join(command), flush=True)
    return subprocess.run(command, text=True, capture_output=True, **kwargs)


def files_under(root):
    found = []
    for directory, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(found)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(26)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    width, height = struct.unpack(">II", head[16:24])
    return width, height, head[25]  # colour type 6: RGBA


def check_install(args):
    failures = []
    with tempfile.TemporaryDirectory(prefix="glimt-install-") as prefix:
        result = run([args.cmake, "--install", args.build, "--prefix", prefix])
        if result.returncode != 0:
            print(result.stdout, result.stderr)
            return 1
        installed = files_under(prefix)
        print("installed:\n  " + "\n  ".join(installed))
        if installed != EXPECTED:
            failures.append("file list: missing %s, unexpected %s" % (
                sorted(set(EXPECTED) - set(installed)), sorted(set(installed) - set(EXPECTED))))
        for n in ICON_SIZES:
            size = png_size(os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/glimt.png"))
            if size != (n, n, 6):
                failures.append(f"icon {n}x{n}: {size}")
        for program in PROGRAMS:
            mode = os.stat(os.path.join(prefix, "games", program)).st_mode
            if not mode & 0o111:
                failures.append(f"{program} is not executable")
        failures += check_desktop_entry(prefix)
        failures += check_screenshots(prefix, args.build)

        share = os.path.join(prefix, "share")
        checks = [
            ("desktop-file-validate", ["desktop-file-validate",
                                       f"{share}/applications/{APP_ID}.desktop"]),
            ("appstreamcli", ["appstreamcli", "validate", "--no-net", "--pedantic",
                              f"{share}/metainfo/{APP_ID}.metainfo.xml"]),
        ] + [("man", ["man", "--warnings", "-l", f"{share}/man/man6/{page}.6.gz"])
             for page in ("glimt", "glimt-capture")]
        environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
        for tool, command in checks:
            if shutil.which(tool) is None:
                print(f"SKIPPED: {tool} is not installed (scripts/install-deps --test installs it)")
                continue
            result = run(command, env=environment)
            # Each says nothing on standard error when all is well; man's page goes to stdout.
            output = result.stderr if tool == "man" else result.stdout + result.stderr
            print(output.strip() or "(no remarks)")
            complaint = result.stderr.strip() if tool == "man" else ""
            if tool == "appstreamcli" and "Validation was successful." not in output:
                complaint = output
            if result.returncode != 0 or complaint or (tool == "desktop-file-validate" and output.strip()):
                failures.append(f"{' '.join(command)}: {output.strip()}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def check_desktop_entry(prefix):
    """The menu entry of a prefix other than /usr starts the installed program by its path,
    and names the window's class."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(prefix, f"share/applications/{APP_ID}.desktop"))
    fields = entry["Desktop Entry"]
    failures = []
    if fields.get("Exec") != os.path.join(prefix, "games/glimt"):
        failures.append(f"desktop entry: Exec={fields.get('Exec')}, not the installed glimt")
    if fields.get("StartupWMClass") != APP_ID:
        failures.append(f"desktop entry: StartupWMClass={fields.get('StartupWMClass')}")
    return failures


def check_screenshots(prefix, build):
    """Each screenshot the metainfo names under docs/screenshots/ is the one the build made."""
    metainfo = open(os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")).read()
    names = re.findall(r"<image>[^<]*/docs/screenshots/([^<]+)</image>", metainfo)
    failures = [] if len(names) == 3 else [f"metainfo screenshots: {names}"]
    for name in names:
        kept, made = (os.path.join(SOURCE, "docs/screenshots", name),
                      os.path.join(build, "screenshots", name))
        if not os.path.exists(made) or open(kept, "rb").read() != open(made, "rb").read():
            failures.append(f"docs/screenshots/{name} is not what the build makes: "
                            f"cp {made} {kept}")
    return failures


def check_deb(args):
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "lintian", "file") if shutil.which(t) is None]
    if missing:
        print(f"SKIPPED: {', '.join(missing)} not installed (scripts/install-deps --test installs them)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="glimt-deb-") as scratch:
        result = run([args.cpack, "-G", "DEB", "-B", scratch], cwd=args.build)
        debs = {p: os.path.join(scratch, f"{p}_1.0.0_amd64.deb") for p in PROGRAMS}
        if result.returncode != 0 or not all(map(os.path.exists, debs.values())):
            print(result.stdout, result.stderr)
            print(f"FAILED: cpack did not make {', '.join(map(os.path.basename, debs.values()))}")
            return 1
        for deb in debs.values():
            print(run(["dpkg-deb", "--info", deb]).stdout)
            print(run(["dpkg-deb", "--contents", deb]).stdout)
        result = run(["lintian", "--pedantic", "--fail-on", "error,warning,pedantic",
                      "--display-info", *debs.values()])
        print(result.stdout + result.stderr)
        if result.returncode != 0:
            failures.append("lintian found errors, warnings or pedantic remarks")
        # The desktop program needs no FFmpeg; the capture tool does, and is only suggested.
        fields = {p: run(["dpkg-deb", "--field", deb, "Section", "Depends", "Suggests"]).stdout
                  for p, deb in debs.items()}
        glimt, capture_fields = fields["glimt"], fields["glimt-capture"]
        if ("Section: games" not in glimt or "libsdl2" not in glimt or "libav" in glimt
                or "Suggests: glimt-capture" not in glimt):
            failures.append(f"glimt's control fields: {glimt}")
        if "Section: games" not in capture_fields or "libavformat" not in capture_fields:
            failures.append(f"glimt-capture's control fields: {capture_fields}")

        root = os.path.join(scratch, "root")
        run(["dpkg-deb", "-x", debs["glimt-capture"], root])
        capture = os.path.join(root, "usr/games/glimt-capture")
        result = run([capture, "--version"])
        if result.returncode != 0 or result.stdout != "glimt-capture (glimt) 1.0.0\n":
            failures.append(f"unpacked --version: {result.returncode} {result.stdout!r}")
        work = os.path.join(scratch, "run")
        os.mkdir(work)
        result = run([capture, "--sound", "none", "--esc-at", "3", "--quiet", "--wav", "song.wav",
                      "--log", "events.jsonl"], cwd=work, stdin=subprocess.DEVNULL)
        print(result.stdout + result.stderr)
        events = [json.loads(line) for line in open(os.path.join(work, "events.jsonl"))]
        exits = [e for e in events if e.get("event") == "exit"]
        if result.returncode != 0 or not exits or exits[-1].get("code") != 0:
            failures.append(f"unpacked capture: exit {result.returncode}, log end {events[-1:]}")
        if os.path.getsize(os.path.join(work, "song.wav")) <= 44:
            failures.append("unpacked capture: no sound written")
        with gzip.open(os.path.join(root, "usr/share/doc/glimt-capture/changelog.gz"), "rt") as f:
            if not f.readline().startswith("glimt (1.0.0)"):
                failures.append("changelog does not start with glimt (1.0.0)")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["install", "deb"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake")
    parser.add_argument("--cpack")
    args = parser.parse_args()
    return check_install(args) if args.what == "install" else check_deb(args)


if __name__ == "__main__":
    sys.exit(main())

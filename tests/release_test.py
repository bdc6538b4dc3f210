#!/usr/bin/env python3
"""The release as a user receives it.

  release_test.py install --cmake CMAKE --build BUILD
      installs into a temporary prefix, compares the file list with the expected one, looks at
      the icons' sizes, and runs desktop-file-validate, appstreamcli validate --no-net and
      man --warnings on what was installed (each skipped with a message where it is missing);
  release_test.py deb --cpack CPACK --build BUILD
      builds the Debian package, runs lintian on it (any error or warning fails), unpacks it
      with dpkg-deb -x and runs the unpacked glimt-capture: --version and a 3-second capture.

Exit code 77 (skipped) where the tools a step needs are missing.
"""
import argparse
import gzip
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
ICON_SIZES = [16, 32, 48, 64, 128, 256, 512]
APP_ID = "io.github.glimt.glimt"
EXPECTED = sorted(
    ["games/glimt", "games/glimt-capture",
     "share/man/man6/glimt.6.gz", "share/man/man6/glimt-capture.6.gz",
     f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
     "share/doc/glimt/copyright", "share/doc/glimt/changelog.gz"]
    + [f"share/icons/hicolor/{n}x{n}/apps/glimt.png" for n in ICON_SIZES])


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
        for program in ("glimt", "glimt-capture"):
            mode = os.stat(os.path.join(prefix, "games", program)).st_mode
            if not mode & 0o111:
                failures.append(f"{program} is not executable")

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


def check_deb(args):
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "lintian", "file") if shutil.which(t) is None]
    if missing:
        print(f"SKIPPED: {', '.join(missing)} not installed (scripts/install-deps --test installs them)")
        return SKIP
    failures = []
    with tempfile.TemporaryDirectory(prefix="glimt-deb-") as scratch:
        result = run([args.cpack, "-G", "DEB", "-B", scratch], cwd=args.build)
        deb = os.path.join(scratch, "glimt_1.0.0_amd64.deb")
        if result.returncode != 0 or not os.path.exists(deb):
            print(result.stdout, result.stderr)
            print("FAILED: cpack made no glimt_1.0.0_amd64.deb")
            return 1
        print(run(["dpkg-deb", "--info", deb]).stdout)
        contents = run(["dpkg-deb", "--contents", deb]).stdout
        print(contents)
        result = run(["lintian", "--fail-on", "error,warning", "--display-info", deb])
        print(result.stdout + result.stderr)
        if result.returncode != 0:
            failures.append("lintian found errors or warnings")
        control = run(["dpkg-deb", "--field", deb, "Section", "Depends"]).stdout
        if "Section: games" not in control or "libsdl2" not in control:
            failures.append(f"control fields: {control}")

        root = os.path.join(scratch, "root")
        run(["dpkg-deb", "-x", deb, root])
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
        with gzip.open(os.path.join(root, "usr/share/doc/glimt/changelog.gz"), "rt") as f:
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

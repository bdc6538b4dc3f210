#!/usr/bin/env python3
"""The bash completions, in bash with bash-completion loaded, as a user's Tab would run them.

  completions_test.py SOURCE_DIR GLIMT GLIMT_CAPTURE

Exit code 77 (skipped) where bash-completion is not installed.
"""
import os
import subprocess
import sys
import tempfile

SKIP = 77
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# The command line up to the cursor, and the candidates expected (all of them, in any order).
CASES = [
    ("glimt ", {"/R", "/?", "--help", "--version", "--no-end-screen"}),
    ("glimt --n", {"--no-end-screen"}),
    ("glimt /R ", {"--no-end-screen"}),
    ("glimt-capture --so", {"--sound"}),
    ("glimt-capture --sound ", {"auto", "manual", "none"}),
    ("glimt-capture --sound=m", {"manual"}),
    ("glimt-capture --size ", {"native"}),
    ("glimt-capture --fps ", set()),
    ("glimt-capture --quiet --st", {"--stats", "--still", "--still-size"}),
    ("glimt-capture --frames ", {"folder"}),
    ("glimt-capture --wav ", {"folder", "song.wav"}),
    ("glimt-capture -- /", set()),
]

SCRIPT = r'''
source "$BASH_COMPLETION"
source "$SOURCE_DIR/packaging/completions/glimt"
source "$SOURCE_DIR/packaging/completions/glimt-capture"
COMP_LINE=$LINE
COMP_POINT=${#COMP_LINE}
read -r -a COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def main():
    if not os.path.exists(BASH_COMPLETION):
        print("SKIPPED: bash-completion is not installed (scripts/install-deps --test installs it)")
        return SKIP
    source_dir, glimt, capture = (os.path.abspath(a) for a in sys.argv[1:4])
    failures = []
    with tempfile.TemporaryDirectory(prefix="glimt-completion-") as scratch:
        # The programs as installed: found on the PATH by their names.
        programs = os.path.join(scratch, "bin")
        os.mkdir(programs)
        os.symlink(glimt, os.path.join(programs, "glimt"))
        os.symlink(capture, os.path.join(programs, "glimt-capture"))
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        os.mkdir(os.path.join(work, "folder"))
        open(os.path.join(work, "song.wav"), "w").close()
        for line, expected in CASES:
            environment = dict(os.environ, BASH_COMPLETION=BASH_COMPLETION, SOURCE_DIR=source_dir,
                               PATH=programs + os.pathsep + os.environ["PATH"], LINE=line,
                               DISPLAY="")
            result = subprocess.run(["bash", "--norc", "--noprofile", "-c", SCRIPT], cwd=work,
                                    env=environment, capture_output=True, text=True)
            got = {word for word in result.stdout.split("\n") if word}
            print(f"{line!r}: {sorted(got)}")
            if result.returncode != 0 or got != expected:
                failures.append(f"{line!r}: {sorted(got)}, expected {sorted(expected)} "
                                f"{result.stderr.strip()}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

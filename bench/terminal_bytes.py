#!/usr/bin/env python3
"""Bytes a full-screen program writes to its terminal, and its start-up time.

Runs each scenario in an 80x25 pseudo-terminal: starts the program, sends
the keys of each step in turn and counts the bytes the program writes in
answer, up to a marker in the output (when the step names one) and then until
the output has been quiet for a moment. The first step's time, from the start
of the program to its marker, is the start-up time. Every scenario runs
several times and the median is reported, belzanthor's beside GNU nano's in
the same run.

    bench/terminal_bytes.py build/src/belzanthor [--runs N] [--scenario NAME ...]

A scenario is a list of steps; to measure something new (bytes per typed
character, per cursor move, per page), add a function to SCENARIOS that
returns one, and its peer in nano beside it. The figures are bytes, which do
not depend on the machine, and times, which do: compare times only within
one run of this script.
"""

import argparse
import dataclasses
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

COLUMNS, ROWS = 80, 25


@dataclasses.dataclass
class Step:
    label: str  # the figure's name in the report
    keys: bytes = b""  # sent to the program when the step begins
    until: bytes | None = None  # the step ends once the output holds this...
    quiet: float = 0.2  # ...and then nothing more came for this long (seconds)
    report: bool = True  # False for steps that only lead to the next one


@dataclasses.dataclass
class Scenario:
    name: str
    argv: list
    steps: list
    cwd: str | None = None


@dataclasses.dataclass
class Figure:
    label: str
    size: int  # bytes written
    seconds: float | None  # from the keys (or the start) to the marker, if any


class PtyProgram:
    """A program on the far side of a pseudo-terminal of COLUMNS x ROWS."""

    def __init__(self, argv, cwd=None):
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("ESCDELAY", None)
        self.started = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            if cwd:
                os.chdir(cwd)
            os.execvpe(argv[0], argv, env)

    def step(self, step, timeout=20.0):
        began = time.monotonic() if step.keys else self.started
        if step.keys:
            os.write(self.fd, step.keys)
        output = bytearray()
        marked = None if step.until else began
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            wait = step.quiet if marked else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([self.fd], [], [], wait)
            if not ready:
                if marked:
                    break
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break  # the program ended and the terminal closed
            if not chunk:
                break
            output += chunk
            if not marked and step.until in output:
                marked = time.monotonic()
        if step.until and not marked:
            raise RuntimeError(f"{step.label}: {step.until!r} never came; got {bytes(output)!r}")
        return Figure(step.label, len(output), marked - began if step.until else None)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def run_once(scenario):
    program = PtyProgram(scenario.argv, scenario.cwd)
    try:
        return [program.step(step) for step in scenario.steps]
    finally:
        program.close()


def run(scenario, runs):
    """The median of each step's figures over the runs."""
    all_runs = [run_once(scenario) for _ in range(runs)]
    medians = []
    for index, step in enumerate(scenario.steps):
        if not step.report:
            continue
        figures = [figures[index] for figures in all_runs]
        seconds = None if step.until is None else statistics.median(f.seconds for f in figures)
        medians.append(Figure(step.label, int(statistics.median(f.size for f in figures)), seconds))
    return medians


# ---------------------------------------------------------------- scenarios


def belzanthor_menu(program, folder):
    return Scenario(
        "belzanthor: main menu",
        [program],
        [
            Step("first menu drawn", until=b"Coice:"),
            Step("redraw after V (OFF to ON)", b"v"),
            Step("redraw after V (ON to OFF)", b"v"),
            Step("redraw after an arrow (nothing changes)", b"\x1b[A"),
            Step("credit line after ?", b"?", until=b"Vornhollow"),
            Step("menu back after the credit", quiet=2.5),
            Step("end screen after Q", b"q", until=b"Hit any key"),
            Step("giving the terminal back", b"k"),
        ],
        cwd=folder,
    )


def nano_start(nano, folder):
    return Scenario(
        "nano: start, one typed character, quit",
        [nano, "--ignorercfiles", os.path.join(folder, "new.txt")],
        [
            Step("first screen drawn", until=b"Exit"),
            Step("a typed character", b"v"),
            Step("quit, answering no", b"\x18", until=b"Save", report=False),
            Step("giving the terminal back", b"n"),
        ],
        cwd=folder,
    )


def editor_text():
    """300 lines of 40 to 70 characters of made-up words, the same in every
    run, so that every page holds text and no two pages look alike."""
    words = random.Random(1996)
    letters = "etaoinshrdlucmfwypvbgkqjxz"
    lines = []
    for _ in range(300):
        line = ""
        width = words.randint(40, 70)
        while len(line) < width:
            line += "".join(words.choice(letters) for _ in range(words.randint(1, 9))) + " "
        lines.append(line[:width].rstrip() + "\n")
    return "".join(lines)


# The same text in both editors.
EDITOR_TEXT = editor_text()


def write_editor_text(folder):
    path = os.path.join(folder, "text.txt")
    with open(path, "w") as text:
        text.write(EDITOR_TEXT)
    return "text.txt"


def belzanthor_editor(program, folder):
    name = write_editor_text(folder).encode()
    right = b"\x1b[C"
    return Scenario(
        "belzanthor: text editor",
        [program],
        [
            Step("first menu drawn", until=b"Coice:"),
            Step("editor menu after T", b"t", until=b"Text Editor Menu"),
            Step("file read after O", b"o" + name + b"\r", until=b"Coice:", report=False),
            Step("editing screen after E", b"e", until=b"Line = 1"),
            Step("to the end of line 1", right * len(EDITOR_TEXT.split("\n")[0]), report=False),
            Step("a typed character at the end of a line", b"x"),
            Step("another typed character", b"y"),
            Step("a cursor move (Right)", right),
            Step("a cursor move (Down)", b"\x1b[B"),
            Step("PgDn", b"\x1b[6~"),
            Step("PgDn again", b"\x1b[6~"),
        ],
        cwd=folder,
    )


def nano_editor(nano, folder):
    name = write_editor_text(folder)
    return Scenario(
        "nano: the same text and keys",
        [nano, "--ignorercfiles", name],
        [
            Step("first screen drawn", until=b"Exit"),
            Step("to the end of line 1", b"\x05", report=False),
            Step("a typed character at the end of a line", b"x"),
            Step("another typed character", b"y"),
            Step("a cursor move (Right)", b"\x1b[C"),
            Step("a cursor move (Down)", b"\x1b[B"),
            Step("PgDn", b"\x1b[6~"),
            Step("PgDn again", b"\x1b[6~"),
        ],
        cwd=folder,
    )


# name: (function(program, folder) -> Scenario, needs nano)
SCENARIOS = {
    "menu": (belzanthor_menu, False),
    "nano": (nano_start, True),
    "editor": (belzanthor_editor, False),
    "nano-editor": (nano_editor, True),
}


def report(scenario, figures):
    print(scenario.name)
    for figure in figures:
        time_taken = "" if figure.seconds is None else f"{figure.seconds * 1000:8.1f} ms"
        print(f"  {figure.label:<42} {figure.size:>6} bytes  {time_taken}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program", help="the built belzanthor")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    nano = shutil.which("nano")
    startups = {}
    for name in arguments.scenario or list(SCENARIOS):
        make, needs_nano = SCENARIOS[name]
        if needs_nano and not nano:
            print(f"{name}: skipped, GNU nano is not installed")
            continue
        with tempfile.TemporaryDirectory() as folder:
            scenario = make(nano if needs_nano else program, folder)
            figures = run(scenario, arguments.runs)
        report(scenario, figures)
        startups["nano" if needs_nano else "belzanthor"] = figures[0].seconds
    if len(startups) == 2:
        ratio = startups["belzanthor"] / startups["nano"]
        print(f"start-up time, belzanthor / nano: {ratio:.2f}")
    print(f"(median of {arguments.runs} runs in an {COLUMNS}x{ROWS} pseudo-terminal)")


if __name__ == "__main__":
    sys.exit(main())

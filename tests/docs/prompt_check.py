#!/usr/bin/env python3
"""zephost's interactive prompt through a pseudo-terminal, as a user types at it: Ctrl-C on a
line and during a command, Ctrl-D, UTF-8 text, the history kept in the home folder, and the tab
key. What reached the command is read from its echo ("• LINE") in the output.

usage: prompt_check.py ZEPHOST MODULE
"""
import os
import pty
import select
import shutil
import sys
import tempfile
import termios
import time

ECHO = "\u2022 ".encode()
PROMPT = b"zephost> "
INTERRUPTED = (b"  ** interrupted: the command ran to its end (an operation cannot be stopped "
               b"midway); everything is kept")
UP = b"\x1b[A"
LEFT = b"\x1b[D"
TAB = b"\t"
CTRL_C = b"\x03"
CTRL_D = b"\x04"
TIMEOUT = 30


class Session:
    """One zephost at the prompt on a pseudo-terminal of its own."""

    def __init__(self, zephost, module, home, cwd, args=(), env=None, lang="C.UTF-8"):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                       "TERM": "xterm"}
        if lang is not None:
            environment["LANG"] = lang
        environment.update(env or {})
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(zephost, [zephost, "--module", module, *args], environment)
            finally:
                os._exit(127)
        self.prompts = 0
        self.wait_for_prompt()

    def _read(self, until):
        deadline = time.time() + TIMEOUT
        while not until():
            if time.time() > deadline:
                raise AssertionError("timed out; the terminal showed:\n%r" % self.output)
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:  # the other end closed: zephost ended
                    data = b""
                if not data:
                    if until():
                        return
                    raise AssertionError("zephost ended; the terminal showed:\n%r" % self.output)
                self.output += data

    def wait_for_prompt(self):
        """Until the next prompt shows and the editor reads keys one by one: the line before it
        has run to its end, and what is typed now reaches the editor, not the terminal's own
        line discipline."""
        self.prompts += 1
        self._read(lambda: self.output.count(PROMPT) >= self.prompts and self._editing())

    def _editing(self):
        return not termios.tcgetattr(self.fd)[3] & termios.ICANON

    def type(self, keys):
        os.write(self.fd, keys)

    def line(self, keys):
        """Types keys and Enter, and waits for the prompt after the command."""
        self.type(keys + b"\r")
        self.wait_for_prompt()

    def end(self):
        """Reads to the end of the output; zephost's exit status."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:  # the other end closed: zephost ended
                data = b""
            if not data:
                break
            self.output += data
        else:
            raise AssertionError("zephost did not end; the terminal showed:\n%r" % self.output)
        os.close(self.fd)
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)

    def echoes(self):
        """The command lines as they reached the commands, in order."""
        return [line[len(ECHO):].rstrip(b"\r") for line in self.output.split(b"\n")
                if line.startswith(ECHO)]

    def shown(self, text):
        return text in self.output.replace(b"\r\n", b"\n")


failures = []


def check(name, condition, session=None):
    if not condition:
        failures.append(name)
        print("FAIL: %s" % name)
        if session is not None:
            print("  terminal: %r" % session.output)


def interrupts(start):
    # Ctrl-C on a line with text, and on an empty one: the line is gone, the prompt is back.
    s = start()
    s.type(b'print "lost')
    s.type(CTRL_C)
    s.wait_for_prompt()
    s.type(CTRL_C)
    s.wait_for_prompt()
    s.line(b'print "kept"')
    check("Ctrl-C discards the line", s.echoes() == [b'print "kept"'], s)
    check("the line after Ctrl-C runs", s.shown(b'\nkept\n'), s)
    s.type(b"quit\r")
    check("quit ends with status 0", s.end() == 0, s)


def interrupt_during_command(start, work):
    # A command that reads from a pipe nobody writes to yet runs until the test writes: Ctrl-C
    # arrives while it runs, the command still ends, and the session keeps what it had.
    fifo = os.path.join(work, "slow")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)
    s = start()
    s.line(b"variable x = 7")
    s.line(b'JSONZEP_Parse "[1, 2]"')
    s.line(b"variable d = V_Value")
    s.type(b'print strlen(readfile("slow"))\r')
    deadline = time.time() + TIMEOUT
    while not any(os.readlink("/proc/%d/fd/%s" % (s.pid, f)) == fifo
                  for f in os.listdir("/proc/%d/fd" % s.pid)):
        if time.time() > deadline:
            raise AssertionError("zephost never opened the pipe")
        time.sleep(0.01)
    s.type(CTRL_C)
    time.sleep(0.2)  # the interrupt reaches zephost while it still waits for the pipe
    os.write(writer, b"abc")
    os.close(writer)
    s.wait_for_prompt()
    check("the interrupted command ends as it would have", s.shown(b"\n3\n" + INTERRUPTED + b"\n"), s)
    s.line(b"print x")
    s.line(b'JSONZEP_GetArraySize d, ""')
    s.line(b"print V_Value")
    check("variables and documents are kept", s.shown(b"\n7\n") and s.shown(b"\n2\n"), s)
    s.type(b"exit\r")
    check("exit ends with status 0", s.end() == 0, s)


def end_of_input(start):
    # Ctrl-D on a line with text deletes the character under the cursor and the session goes
    # on; on an empty line it ends the session, leaving the terminal at a fresh line.
    s = start()
    s.line(b"print 12" + LEFT + CTRL_D)
    check("Ctrl-D on a line with text keeps the session", s.echoes() == [b"print 1"], s)
    s.type(CTRL_D)
    status = s.end()
    check("Ctrl-D on an empty line ends with status 0", status == 0, s)
    check("the session ends with a line end", s.output.endswith(b"\n"), s)


def utf8(start):
    # Accents, the micro sign and an emoji reach the command byte for byte, in a UTF-8 locale and
    # in the "C" locale alike; the module's numbers stay as the "C" locale writes them.
    text = "µm é ü 😀".encode()
    for lang in ("C.UTF-8", None):
        s = start(lang=lang)
        s.line(b'print "' + text + b'"')
        s.line(b'JSONZEP_Parse "{\\"\xc2\xb5\\": 1.5}"')
        s.line(b'JSONZEP_GetValue /V V_Value, "\xc2\xb5"')
        s.line(b"print V_Value")
        s.type(b"quit\r")
        s.end()
        name = "UTF-8 typed in locale %s" % (lang or "C")
        check(name + " reaches the command", s.echoes()[0] == b'print "' + text + b'"', s)
        check(name + " is printed back", s.shown(b"\n" + text + b"\n"), s)
        check(name + ": the module reads 1.5", s.shown(b"\n1.5\n"), s)


def history(start, home):
    path = os.path.join(home, ".zephost_history")
    s = start()
    s.line(b'print "from the first session"')
    s.type(b"quit\r")
    s.end()
    check("the history file is made in the home folder", os.path.isfile(path))
    s = start()
    s.line(UP + UP)
    s.type(b"quit\r")
    s.end()
    check("an earlier session's line comes back with the up arrow",
          s.echoes()[0] == b'print "from the first session"', s)

    # Off by the option and by the environment variable: the file is left as it is.
    before = open(path, "rb").read()
    for args, env in (((["--no-history"]), None), ((), {"ZEPHOST_NO_HISTORY": "1"})):
        s = start(args=args, env=env)
        s.line(b'print "not kept"')
        s.type(b"quit\r")
        s.end()
        check("history off (%s %s) leaves the file" % (args, env), open(path, "rb").read() == before)

    # Bounded: a long history file keeps only its latest lines.
    with open(path, "w") as f:
        f.write("_HiStOrY_V2_\n" + "".join("line%d\n" % i for i in range(1500)))
    s = start()
    s.line(b"print 2")
    s.type(b"quit\r")
    s.end()
    lines = open(path, "rb").read().split(b"\n")
    entries = [line for line in lines[1:] if line]
    check("the history keeps at most 1000 lines", 0 < len(entries) <= 1000, s)
    check("the history keeps the latest line", entries[-1] == b"quit", s)


def completion(start, work):
    os.makedirs(os.path.join(work, "data"))
    with open(os.path.join(work, "data", "m.json"), "w") as f:
        f.write("[1]")
    with open(os.path.join(work, "out.txt"), "w") as f:
        f.write("")
    s = start()
    # A built-in, then a function with its parenthesis, a folder, a file that closes its string.
    s.line(b"print rea" + TAB + b'"da' + TAB + b"m" + TAB + b")")
    s.line(b"hel" + TAB + b"JSONZEP_Vers" + TAB)
    s.line(b'writefile "ou' + TAB + b', "x"')
    s.line(b"JSONZEP_Dump /I" + TAB + b"=-1 1")
    s.type(b"quit\r")
    s.end()
    check("tab completes", s.echoes() == [
        b'print readfile("data/m.json")',
        b"help JSONZEP_Version",
        b'writefile "out.txt", "x"',
        b"JSONZEP_Dump /IND=-1 1",
        b"quit",
    ], s)
    check("the completed line runs", s.shown(b"\n[1]\n"), s)


def main():
    zephost, module = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = tempfile.mkdtemp(prefix="zephost-prompt-")
    try:
        for name, test in (("interrupts", interrupts),
                           ("interrupt_during_command", interrupt_during_command),
                           ("end_of_input", end_of_input), ("utf8", utf8),
                           ("history", history), ("completion", completion)):
            home = os.path.join(root, name, "home")
            work = os.path.join(root, name, "work")
            os.makedirs(home)
            os.makedirs(work)

            def start(args=(), env=None, lang="C.UTF-8", home=home, work=work):
                return Session(zephost, module, home, work, args, env, lang)

            arguments = {"start": start}
            if "work" in test.__code__.co_varnames[:test.__code__.co_argcount]:
                arguments["work"] = work
            if "home" in test.__code__.co_varnames[:test.__code__.co_argcount]:
                arguments["home"] = home
            try:
                test(**arguments)
            except AssertionError as e:
                failures.append(name)
                print("FAIL: %s: %s" % (name, e))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("the prompt behaves as documented")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""A real terminal for the tests: a private tmux server (its own socket name,
killed by that name) with one window running a plain shell."""
import os
import shutil
import subprocess
import termios
import time
import uuid

TMUX = shutil.which("tmux")


class Timeout(AssertionError):
    pass


class Terminal:
    def __init__(self, cwd, width=80, height=25, env=None):
        self.name = "txttools-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.width, self.height = width, height
        self.socket = ""
        env = dict(os.environ, TERM="xterm", **(env or {}))
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t",
                  "-c", cwd, "env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile",
                  ";", "set", "-g", "status", "off", env=env)
        try:
            self.socket, self.pane_tty = self.tmux(
                "display", "-p", "-t", "t", "#{socket_path}\n#{pane_tty}").split()
            self.wait_until(lambda: self.size() == (width, height) and self.screen()[0] == "$",
                            "the shell's prompt")
        except BaseException:
            self.close()
            raise

    def tmux(self, *args, env=None):
        done = subprocess.run([TMUX, "-L", self.name, "-f", "/dev/null", *args], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if done.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (args[0], done.stderr.decode(errors="replace")))
        return done.stdout.decode("latin-1")

    def close(self):
        subprocess.run([TMUX, "-L", self.name, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        try:
            os.unlink(self.socket)  # the server leaves it behind
        except OSError:
            pass

    def size(self):
        w, h = self.tmux("display", "-p", "-t", "t", "#{pane_width} #{pane_height}").split()
        return int(w), int(h)

    def type(self, text):
        """Types text as it stands, then Enter."""
        self.tmux("send-keys", "-t", "t", "-l", text)
        self.tmux("send-keys", "-t", "t", "Enter")

    def keys(self, *names):
        """Sends keys by tmux's names ("Up", "F1", "C-c") or single characters."""
        self.tmux("send-keys", "-t", "t", *names)

    def screen(self):
        """The rows of the screen, trailing blanks removed."""
        rows = self.tmux("capture-pane", "-p", "-t", "t").split("\n")[:self.height]
        rows += [""] * (self.height - len(rows))
        return [row.rstrip() for row in rows]

    def styled_row(self, row):
        """Row (1-based) with its colours as escape sequences."""
        return self.tmux("capture-pane", "-p", "-e", "-t", "t", "-S", str(row - 1), "-E",
                         str(row - 1)).rstrip("\n")

    def key_mode(self):
        """Whether the terminal is in a program's no-echo, one-key mode."""
        fd = os.open(self.pane_tty, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            lflag = termios.tcgetattr(fd)[3]
        finally:
            os.close(fd)
        return not lflag & (termios.ECHO | termios.ICANON)

    def wait_until(self, condition, what, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise Timeout("timed out waiting for %s; the screen:\n%s" %
                              (what, "\n".join(self.screen())))
            time.sleep(0.03)

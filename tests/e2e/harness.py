"""Runs the built programs in fresh temporary folders and compares bytes."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

FINDTXT = os.environ.get("FINDTXT", "build/findtxt")
SWAPTXT = os.environ.get("SWAPTXT", "build/swaptxt")

# The switch to the Windows builds: TXT_WINE names wine, and the programs named
# above are .exe files run under it. Their folders are made below TXT_WINE_TEMP,
# a folder on wine's drive C:, so that C: is the current drive as in cmd.exe.
WINE = os.environ.get("TXT_WINE")
WINE_TEMP = os.environ.get("TXT_WINE_TEMP")


def command(program, *args):
    """The command line that runs program with args, under wine when switched."""
    return [WINE, program, *args] if WINE else [program, *args]


def host_path(path):
    """How the programs spell a path of this machine: under wine, on its drive
    Z:, which is the whole Linux file system."""
    return "Z:" + os.path.abspath(path).replace("/", "\\") if WINE else path


def linux_only(reason):
    """Marks a test of a rule that only the Linux build has."""
    return unittest.skipIf(WINE, "Linux only: " + reason)

FINDTXT_BANNER = (b"\r\nFINDTXT - search text files for wildcard patterns V1.0\r\n"
                  b"Free software; no warranty.\r\n\r\n")
SWAPTXT_BANNER = (b"SWAPTXT - replace a string in text files V1.0\r\n"
                  b"Free software; no warranty.\r\n\r\n")


def crlf(text):
    """The bytes standard output shows for text: str in, LF as CR LF."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\n", b"\r\n")


class Folder(unittest.TestCase):
    """A test case with a fresh temporary working folder."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="txttools-", dir=WINE_TEMP if WINE else None)

    def tearDown(self):
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                full = os.path.join(root, name)
                if not os.path.islink(full):
                    os.chmod(full, 0o700)
        os.chmod(self.dir, 0o700)
        shutil.rmtree(self.dir)

    def skip(self, reason):
        """Skips the test and prints why, also where skips go unreported."""
        print("skipped %s: %s" % (self.id(), reason), file=sys.stderr)
        self.skipTest(reason)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)
        if mode is not None:
            os.chmod(full, mode)
        return full

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, program, *args, stdin=b"", cwd=None, timeout=60):
        done = subprocess.run(command(program, *args), input=stdin, cwd=cwd or self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, start_new_session=True)
        self.assertEqual(done.stderr, b"", "nothing may go to standard error")
        return done.stdout

    def findtxt(self, *args, **kw):
        return self.run_tool(FINDTXT, *args, **kw)

    def swaptxt(self, *args, **kw):
        return self.run_tool(SWAPTXT, *args, **kw)

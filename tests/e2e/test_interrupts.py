"""A standard output whose reader has gone ends a run as Ctrl-C does, and
the program by SIGPIPE (on Windows, as Ctrl-C ends it). (A list file that
could make a run wait, a FIFO or \\DEV\\ZERO, is refused at once: see the
lists' tests in test_hostile.py.)"""
import os
import signal
import subprocess
import unittest

from harness import FINDTXT, SWAPTXT, WINE, Folder, command


def dos_text(text):
    return text.replace(b"\n", b"\r\n") + b"\x1a"


# How a run that a broken pipe ended ends: by SIGPIPE; under wine, as Ctrl-C
# ends a Windows program, with the low byte of STATUS_CONTROL_C_EXIT.
BROKEN_PIPE_STATUS = 58 if WINE else -signal.SIGPIPE
# Whether SIGPIPE is also tried ignored as the program starts (a Windows
# program has no signals).
INHERITED = (False,) if WINE else (False, True)


class BrokenPipe(Folder):
    files = 1000 if WINE else 3000

    def setUp(self):
        super().setUp()
        for i in range(self.files):
            self.write("F%04d.TXT" % i, "OLD %d\nOLD again\n" % i)

    def run_into_head(self, args, inherit_ignored):
        """Runs args with standard output into head -c 100, SIGPIPE at its
        default or, when inherit_ignored, ignored as the program starts."""
        head = subprocess.Popen(["head", "-c", "100"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        proc = subprocess.Popen(command(*args), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=head.stdin,
                                stderr=subprocess.PIPE, restore_signals=not inherit_ignored)
        head.stdin.close()
        shown = head.stdout.read()
        head.wait(timeout=60)
        err = proc.communicate(timeout=120)[1]
        self.assertEqual(len(shown), 100)
        self.assertEqual(err, b"")
        return proc.returncode

    def test_findtxt_ends_as_interrupted(self):
        for ignored in INHERITED:
            with self.subTest(sigpipe_ignored_at_start=ignored):
                self.assertEqual(self.run_into_head([FINDTXT, "OLD", "*.TXT"], ignored),
                                 BROKEN_PIPE_STATUS)

    def test_swaptxt_ends_as_interrupted_with_every_file_under_its_name(self):
        for ignored in INHERITED:
            with self.subTest(sigpipe_ignored_at_start=ignored):
                for name in os.listdir(self.dir):
                    if name.endswith(".BAK"):
                        os.remove(self.path(name))
                    else:
                        self.write(name, "OLD %d\nOLD again\n" % int(name[1:5]))
                self.assertEqual(self.run_into_head([SWAPTXT, "OLD", "NEW", "*.TXT"], ignored),
                                 BROKEN_PIPE_STATUS)
                names = set(os.listdir(self.dir))
                for i in range(self.files):
                    name, backup = "F%04d.TXT" % i, "F%04d.BAK" % i
                    old = b"OLD %d\nOLD again\n" % i
                    self.assertTrue(name in names, name + " has no file under its name")
                    # Rewritten, put back, or not reached.
                    self.assertIn(self.read(name),
                                  (dos_text(b"NEW %d\nNEW again\n" % i), old), name)
                    if backup in names:
                        self.assertEqual(self.read(backup), old, backup)
                self.assertEqual(len(names), self.files + sum(n.endswith(".BAK") for n in names))


if __name__ == "__main__":
    unittest.main()

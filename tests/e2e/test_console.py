"""The console services with standard input and output redirected and no
terminal: the behaviour scripts and pipes rely on."""
import os
import signal
import subprocess
import unittest

from harness import Folder, linux_only

PROBE = os.environ.get("CONSOLE_PROBE", "build/tests/console_probe")


class Redirected(Folder):
    def probe(self, *steps, stdin=b""):
        return self.run_tool(PROBE, *steps, stdin=stdin)

    def test_standard_output_lf_becomes_cr_lf_and_survives_the_buffer(self):
        count = 40000  # far more than the output buffer holds
        expected = b"".join(b"line %d\r\n" % n for n in range(1, count + 1))
        self.assertEqual(self.probe("lines", str(count)), expected)

    def test_read_key_takes_one_byte_and_returns_0_at_once_at_the_end(self):
        self.assertEqual(self.probe("key", "key", "key", "key", "key", stdin=b"a\x1b[A"),
                         b"key 97\r\nkey 27\r\nkey 91\r\nkey 65\r\nkey 0\r\n")

    def test_take_waiting_key_takes_nothing_and_lines_are_echoed(self):
        self.assertEqual(self.probe("wait", "line", "16", "wait", "line", "16", stdin=b"yes\n"),
                         b"waiting -1\r\nyes\r\nline 1 [yes]\r\n"
                         b"waiting -1\r\n\r\nline 0 []\r\n")

    def test_read_input_line(self):
        cases = [  # input, buffer size, output
            (b"abc\r\nnext\n", 16, b"abc\r\nline 1 [abc]\r\n"),
            (b"a\rb\n", 16, b"a\rb\r\nline 1 [a\rb]\r\n"),  # a lone CR stays
            (b"", 16, b"\r\nline 0 []\r\n"),
            (b"\n", 16, b"\r\nline 1 []\r\n"),
            (b"last", 16, b"last\r\nline 1 [last]\r\n"),
            (b"0123456789\nnext\n", 5, b"0123456789\r\nline 1 [0123]\r\n"),
        ]
        for stdin, size, output in cases:
            with self.subTest(stdin=stdin, size=size):
                self.assertEqual(self.probe("line", str(size), stdin=stdin), output)

    def test_the_rest_of_a_long_line_is_dropped_not_read_as_the_next(self):
        self.assertEqual(self.probe("line", "4", "line", "16", stdin=b"yes-please\nno\n"),
                         b"yes-please\r\nline 1 [yes]\r\nno\r\nline 1 [no]\r\n")

    def test_without_a_terminal_screen_writes_go_nowhere_and_pauses_do_not_hang(self):
        expected = (b"".join(b"line %d\r\n" % n for n in range(1, 25)) + b"\r\n" +
                    b"".join(b"line %d\r\n" % n for n in range(25, 31)))
        self.assertEqual(self.probe("at", "112", "25", "26", "HELLO", "page", "S", "30"),
                         expected)


@linux_only("signals (the console's Ctrl-C is tested in tmux)")
class Interrupts(Folder):
    def start_probe(self, *steps):
        return subprocess.Popen([PROBE, *steps], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.dir, start_new_session=True)

    def interrupt_at_read(self, steps, sig):
        """Runs the probe until its first line is out (it is then waiting
        for input that never comes), sends sig, returns (rest, status)."""
        proc = self.start_probe(*steps)
        first = proc.stdout.readline()
        self.assertEqual(first, b"line 1\r\n")
        proc.send_signal(sig)
        try:
            rest, err = proc.communicate(timeout=10)
        finally:
            proc.kill()
            proc.wait()
        self.assertEqual(err, b"")
        return rest, proc.returncode

    def test_deferred_interrupt_ends_a_waiting_read_as_end_of_input(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig):
                rest, status = self.interrupt_at_read(
                    ["defer", "lines", "1", "line", "16", "key", "interrupted"], sig)
                self.assertEqual(rest, b"\r\nline 0 []\r\nkey 0\r\ninterrupted 1\r\n")
                self.assertEqual(status, -sig)

    def test_interrupt_without_deferring_ends_the_program_at_once(self):
        rest, status = self.interrupt_at_read(["lines", "1", "key", "lines", "1"],
                                              signal.SIGTERM)
        self.assertEqual(rest, b"")
        self.assertEqual(status, -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()

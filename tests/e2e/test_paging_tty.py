"""Screen paging and the keyboard on a real terminal (tmux, 80 x 25)."""
import os
import re
import time
import unittest

import shutil
import tempfile

from harness import FINDTXT_BANNER, WINE, Folder
from terminal import TMUX, Terminal

PROMPT_ROW = " " * 25 + "PRESS ANY KEY TO CONTINUE"  # columns 26 to 50
# How the shell sees a run that Ctrl-C ended: by SIGINT on Linux; under wine,
# the low byte of Windows' exit status for it, STATUS_CONTROL_C_EXIT.
CTRL_C_STATUS = b"status 58\n" if WINE else b"status 130\n"
SEPARATOR = "-" * 39


def header(n):
    return "***** file name = F%02d.TXT" % n


@unittest.skipUnless(TMUX, "tmux is not installed")
class TerminalCase(Folder):
    def setUp(self):
        super().setUp()
        self.term = self.open_terminal(80, 25)

    def open_terminal(self, width, height):
        term = Terminal(self.dir, width, height, env=self.wine_wrappers())
        self.addCleanup(term.close)
        return term

    runs = 0

    def wine_wrappers(self):
        """Under wine, the programs that "$FINDTXT" and "$CONSOLE_PROBE" name in
        the terminal's shell: scripts that run the .exe files under wine."""
        if not WINE:
            return {}
        folder = tempfile.mkdtemp(prefix="txttools-wine-")
        self.addCleanup(shutil.rmtree, folder)
        env = {}
        for name in ("FINDTXT", "SWAPTXT", "CONSOLE_PROBE"):
            script = os.path.join(folder, name.lower())
            with open(script, "w") as f:
                f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (WINE, os.environ[name]))
            os.chmod(script, 0o755)
            env[name] = script
        return env

    def start(self, command, typed_ahead=()):
        """Runs command in the terminal's shell by way of a script that keeps
        the terminal's mode from before and after it (in a shell that leaves
        the mode alone) and ends by writing "END <n>" for the nth run. The keys
        typed_ahead go to the terminal right after the command line, before the
        command can start."""
        self.runs += 1
        for name in ("after.txt", "status.txt", "out.bin"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        self.write("run.sh", "trap : INT\n"
                   "stty -g > before.stty\n"
                   "%s\n"
                   "echo \"status $?\" > status.txt\n"
                   "stty -g > after.stty\n"
                   "stty -a > after.txt\n"
                   "echo END %d\n" % (command, self.runs))
        self.term.keys("sh run.sh", "Enter", *typed_ahead)

    def end(self):
        return "END %d" % self.runs

    def wait_finished(self):
        self.term.wait_until(
            lambda: any(self.end() in row for row in self.term.screen()) and
            os.path.exists(self.path("after.txt")),
            "the end of the run")

    def content(self, name):
        return self.read(name) if os.path.exists(self.path(name)) else b""

    def shown(self):
        """The screen's rows without the empty rows at its end."""
        rows = self.term.screen()
        while rows and rows[-1] == "":
            rows.pop()
        return rows

    def assert_terminal_restored(self):
        self.assertEqual(self.read("after.stty"), self.read("before.stty"))
        modes = self.read("after.txt").decode().split()
        self.assertIn("echo", modes)
        self.assertIn("icanon", modes)

    def wait_for_key_read(self, condition, what):
        self.term.wait_until(lambda: condition() and self.term.key_mode(), what)

    def wait_for_pause(self, last_row):
        """Waits until the prompt is on the bottom row with last_row above it,
        and the program waits for a key."""
        self.wait_for_key_read(
            lambda: self.term.screen()[23:] == [last_row, PROMPT_ROW], "a pause after " + last_row)


class Paging(TerminalCase):
    def make_files(self, count):
        for n in range(1, count + 1):
            self.write("F%02d.TXT" % n, "nothing to see\n")

    def test_screen_mode_pauses_after_every_24_counted_lines(self):
        self.make_files(60)
        self.start('"$FINDTXT" /PS ZZZ "*.TXT"')
        self.wait_for_pause(header(24))
        first = self.term.screen()
        self.assertEqual(first, [header(n) for n in range(1, 25)] + [PROMPT_ROW])
        colours = re.search(r"((?:\x1b\[[0-9;]*m)+)PRESS ANY KEY TO CONTINUE",
                            self.term.styled_row(25))
        self.assertIsNotNone(colours)
        codes = re.findall(r"\d+", colours.group(1))
        self.assertIn("30", codes)  # black on light grey
        self.assertIn("47", codes)

        time.sleep(0.3)  # the output stays stopped until a key comes
        self.assertEqual(self.term.screen(), first)
        self.assertTrue(self.term.key_mode())

        self.term.keys("z")
        self.wait_for_pause(header(48))
        self.assertEqual(self.term.screen(), [header(n) for n in range(25, 49)] + [PROMPT_ROW])
        self.term.keys("z")
        self.wait_finished()
        # The key is not echoed after the prompt; the prompt row scrolls up.
        self.assertEqual(self.term.screen()[-15:],
                         [PROMPT_ROW] + [header(n) for n in range(49, 61)] + [self.end(), "$"])
        # No file had a hit.
        self.assertEqual(self.read("status.txt"), b"status 1\n")
        self.assert_terminal_restored()

    def test_wait_mode_pauses_after_every_hit_block(self):
        lines = ["HIT %d" % n if n in (3, 10, 17) else "line %d" % n for n in range(1, 21)]
        self.write("F01.TXT", "".join(line + "\n" for line in lines))
        self.start('"$FINDTXT" /W1,1 /PW HIT F01.TXT')
        for hit in (3, 10, 17):
            self.wait_for_key_read(
                lambda: self.term.screen()[20:] == [
                    "line %d" % (hit - 1), "[%d] HIT %d" % (hit, hit), "line %d" % (hit + 1),
                    SEPARATOR, PROMPT_ROW], "the pause after the block of line %d" % hit)
            self.assertEqual(self.term.screen()[19], SEPARATOR)
            self.term.keys("z")
        self.wait_finished()
        self.assertEqual(self.term.screen()[-5:],
                         [PROMPT_ROW, "number of occurrences: 3", "", self.end(), "$"])
        self.assert_terminal_restored()

    def test_no_pause_without_p_or_without_closing_separators(self):
        self.make_files(30)
        self.write("F01.TXT", "HIT\nline\nHIT\n")
        for options in ("", "/PW", "/PW /W0,0", "/PX"):
            with self.subTest(options=options):
                self.start('"$FINDTXT" %s HIT "*.TXT"' % options)
                self.wait_finished()
                self.assertNotIn("PRESS", "\n".join(self.term.screen()))
                self.assertEqual(self.shown()[-3:], [header(30), self.end(), "$"])

    def test_ctrl_c_at_a_pause_gives_the_terminal_back_in_its_mode(self):
        self.make_files(30)
        self.start('"$FINDTXT" /PS ZZZ "*.TXT"')
        self.wait_for_pause(header(24))
        self.term.keys("C-c")
        self.wait_finished()
        self.assertEqual(self.read("status.txt"), CTRL_C_STATUS)
        self.assertIn(PROMPT_ROW + "^C", self.term.screen())
        self.assertNotIn(header(25), self.term.screen())
        self.assert_terminal_restored()

    def test_redirected_output_gets_the_empty_lines_and_the_terminal_the_prompt(self):
        self.make_files(60)
        headers = [("***** file name = F%02d.TXT\r\n" % n).encode() for n in range(1, 61)]
        self.start('"$FINDTXT" /PS ZZZ "*.TXT" > out.bin')
        so_far = FINDTXT_BANNER
        for part in (headers[0:24], headers[24:48]):
            so_far += b"".join(part)
            self.wait_for_key_read(
                lambda: self.term.screen()[24] == PROMPT_ROW and self.content("out.bin") == so_far,
                "a pause with %d lines in the file" % len(so_far))
            self.term.keys("z")
            so_far += b"\r\n"
        self.wait_finished()
        self.assertEqual(self.read("out.bin"), so_far + b"".join(headers[48:]))
        self.assert_terminal_restored()


class ControlCharacters(TerminalCase):
    """Control characters of file lines and list tokens reach a terminal in
    caret notation; a file gets the bytes themselves."""

    LINE = b"a \x1b]0;title\x07 b\x7f x \x00 \xc3\xa9\t!\n"
    # The list's tokens: an invalid name part and a FileSpec that matches nothing.
    LIST = b"Q\x1b[31m.TXT B\x1bZ.TXT\n"
    MESSAGES = ["INVALID FILE NAME: Q^[[31m.TXT", "NO FILES MATCH B^[Z.TXT"]

    def run_shown(self, command):
        self.start(command)
        self.wait_finished()
        return self.term.screen()

    def test_tokens_of_both_programs(self):
        self.write("L.LST", self.LIST)
        for program in ("$SWAPTXT", "$FINDTXT"):
            screen = self.run_shown('"%s" /IL.LST x y' % program)
            for message in self.MESSAGES:
                self.assertIn(message, screen)
        self.run_shown('"$FINDTXT" /IL.LST x > out.bin')
        self.assertTrue(self.read("out.bin").endswith(
            b"INVALID FILE NAME: Q\x1b[31m.TXT\r\nNO FILES MATCH B\x1bZ.TXT\r\n"))

    def test_swaptxt_lines(self):
        self.write("A.TXT", self.LINE)
        screen = self.run_shown('"$SWAPTXT" x y A.TXT')
        # tmux shows the UTF-8 bytes as one character, which capture gives
        # back as those bytes (read as Latin-1); the TAB moves to a tab stop.
        # Under wine the console shows bytes from 80h up in its own code
        # page, so only the caret notation before them is compared there.
        for shown in ("[1] a ^[]0;title^G b^? x ^@ \xc3\xa9", "    a ^[]0;title^G b^? y ^@ \xc3\xa9"):
            if WINE:
                prefix = shown[:shown.index("\xc3")]
                self.assertTrue(any(row.startswith(prefix) for row in screen), screen)
            else:
                self.assertIn(shown + "   !", screen)
        # A file gets the bytes themselves.
        self.write("A.TXT", self.LINE)
        os.remove(self.path("A.BAK"))
        self.run_shown('"$SWAPTXT" x y A.TXT > out.bin')
        self.assertIn(b"[1] " + self.LINE.replace(b"\n", b"\r\n") +
                      b"    " + self.LINE.replace(b"x", b"y").replace(b"\n", b"\r\n"),
                      self.read("out.bin"))


class Probe(TerminalCase):
    """The console services on their own, driven by the probe program."""

    def probe(self, steps):
        self.start('"$CONSOLE_PROBE" ' + steps)

    def wait_for_rows(self, rows, what):
        self.wait_for_key_read(lambda: self.shown()[-len(rows):] == rows, what)

    def test_a_cursor_or_function_key_gives_two_codes(self):
        keys = [("Up", 72), ("Left", 75), ("Home", 71), ("NPage", 81), ("DC", 83), ("F1", 59),
                ("F5", 63), ("F12", 134)]
        # Wine's console in a terminal does not take tmux's ESC [ 1 ~ for Home,
        # and holds a lone ESC as the start of a sequence.
        if WINE:
            keys.remove(("Home", 71))
        escape = [] if WINE else ["key 27"]
        self.probe("lines 1 " + "key " * (2 * len(keys) + len(escape) + 2))
        self.wait_for_rows(["line 1"], "the first key read")
        shown = ["line 1"]
        for name, code in keys:
            self.term.keys(name)
            shown += ["key 0", "key %d" % code]  # the second code without a key
            self.wait_for_rows(shown, "the codes of " + name)
        if escape:
            self.term.keys("Escape")
            self.wait_for_rows(shown + escape, "a lone Escape")
        self.term.tmux("send-keys", "-t", "t", "-l", "\u00e9x")  # two bytes, one key
        self.wait_finished()
        # One key: its first UTF-8 byte on Linux; under wine, the character in
        # the console's code page (437 unless the locale says otherwise).
        first = "key 130" if WINE else "key 195"
        self.assertEqual(self.shown()[-4:], [first, "key 120", self.end(), "$"])
        self.assertEqual(self.shown()[-5:-4], escape or ["key 134"])
        self.assert_terminal_restored()

    def test_a_key_typed_ahead_is_waiting_and_answer_lines_are_echoed_once(self):
        if not WINE:  # wine's console reads the terminal only once it has started
            self.typed_ahead_is_waiting()
        # Typed only once the probe has shown it is running, so that the shell
        # cannot take the keys.
        self.probe("lines 1 line 16")
        self.term.wait_until(lambda: self.shown()[-1:] == ["line 1"], "the probe's start")
        self.term.type("maybe")
        self.wait_finished()
        self.assertEqual(self.shown()[-4:], ["maybe", "line 1 [maybe]", self.end(), "$"])

    def typed_ahead_is_waiting(self):
        self.start('"$CONSOLE_PROBE" wait wait line 16 line 16 > out.bin', typed_ahead=["k"])
        self.term.wait_until(
            lambda: self.content("out.bin").startswith(b"waiting 107\r\nwaiting -1\r\n"),
            "the key taken")
        self.term.type("yes")
        self.term.type("no")
        self.wait_finished()
        # Standard output is not the terminal: the answers go into it as well.
        self.assertEqual(self.read("out.bin"), b"waiting 107\r\nwaiting -1\r\n"
                         b"yes\r\nline 1 [yes]\r\nno\r\nline 1 [no]\r\n")

    # Wine's console in a terminal lays its window over the terminal from the
    # row where the program started, so its rows land lower than Windows shows
    # them; the prompt's bottom row is tested above.
    @unittest.skipIf(WINE, "wine's console does not map its window onto the terminal's rows")
    def test_the_screen_is_the_bottom_25_rows_whatever_the_terminal_size(self):
        for width, height in ((80, 30), (80, 20), (60, 25)):
            with self.subTest(width=width, height=height):
                self.term = self.open_terminal(width, height)
                self.probe('at 7 1 1 TOP at 112 25 26 PROMPT at 7 25 78 EDGE at 7 25 1 " " '
                           "key lines 1")
                self.term.wait_until(lambda: self.term.key_mode() and
                                     "PROMPT" in "".join(self.term.screen()), "the key read")
                expected = ["$ sh run.sh"] + [""] * (height - 1)
                if height >= 25:
                    top = height - 25
                    expected[top] = "TOP" + expected[top][3:]
                expected[-1] = " " * 25 + "PROMPT" + (" " * 46 + "EDG" if width >= 80 else "")
                self.assertEqual(self.term.screen(), expected)
                self.term.keys("z")
                self.wait_finished()

    def test_ctrl_c_ends_a_deferred_read_as_end_of_input(self):
        self.probe("defer lines 1 key interrupted")
        self.wait_for_rows(["line 1"], "the key read")
        self.term.keys("C-c")
        self.wait_finished()
        self.assertEqual(self.shown()[-5:], ["line 1", "key 0", "interrupted 1", self.end(), "$"])
        self.assertEqual(self.read("status.txt"), CTRL_C_STATUS)
        self.assert_terminal_restored()


if __name__ == "__main__":
    unittest.main()

"""findtxt's search, end to end: display lines, patterns, hit blocks, summary, output list."""
import os
import unittest

from harness import FINDTXT_BANNER, Folder, crlf, linux_only

SEP = "-" * 39 + "\n"


def numbered(count, texts=None):
    """Lines "line 1" ... "line <count>", with some replaced by texts[number]."""
    texts = texts or {}
    return "".join(texts.get(i, "line %d" % i) + "\n" for i in range(1, count + 1))


def plain(first, last):
    return "".join("line %d\n" % i for i in range(first, last + 1))


def header(name):
    return "***** file name = %s\n" % name


def summary(count):
    return "number of occurrences: %d\n\n" % count


class Search(Folder):
    def expect(self, args, report, **kw):
        self.assertEqual(self.findtxt(*args, **kw), FINDTXT_BANNER + crlf(report))


class RoadOfOneRequest(Search):
    def setUp(self):
        super().setUp()
        self.write("APP.LOG", numbered(45, {40: "line 40: an error, no FAIL yet"}))
        self.write("APP.TXT", numbered(45, {40: "an error that is not searched"}))
        self.block = (header("APP.LOG") + SEP + plain(38, 39) +
                      "[40] line 40: an error, no FAIL yet\n" + "line 41\n" + SEP + summary(1))

    def test_window_two_before_one_after(self):
        self.expect(["/W2,1", "ERROR,FAIL", "*.LOG"], self.block)

    def test_screen_pauses_after_every_24_counted_lines(self):
        # Three files of 9 counted lines each: the 24th is line 41 of the third.
        # With the keyboard at its end, the pause returns at once and ends with
        # its own empty line.
        for name in ("B.LOG", "C.LOG"):
            self.write(name, self.read("APP.LOG"))
        blocks = [self.block.replace("APP.LOG", name) for name in ("APP.LOG", "B.LOG", "C.LOG")]
        third = blocks[2].replace("line 41\n", "line 41\n\n")
        self.expect(["/W2,1", "/PS", "ERROR,FAIL", "APP.LOG", "B.LOG", "C.LOG"],
                    blocks[0] + blocks[1] + third)


class Report(Search):
    def test_no_window_numbered_hits_and_summary_per_file(self):
        self.write("A.TXT", "alpha\nBeta\ngamma beta\n")
        self.write("B.TXT", "nothing here\n")
        self.expect(["beta", "A.TXT", "B.TXT"],
                    header("A.TXT") + "[2] Beta\n[3] gamma beta\n" + summary(2) + header("B.TXT"))

    def test_exact_case_with_slash_c(self):
        self.write("A.TXT", "alpha\nBeta\ngamma beta\n")
        self.expect(["/C", "Beta", "A.TXT"], header("A.TXT") + "[2] Beta\n" + summary(1))

    def test_match_modes(self):
        self.write("M.TXT", "red green\nred\ngreen\nblue\n")
        cases = {
            "/MA": "[1] red green\n",
            "/MNO": "[4] blue\n",
            "/MNA": "[2] red\n[3] green\n",
            "/MO": "[1] red green\n[2] red\n[3] green\n",
        }
        for option, hits in cases.items():
            with self.subTest(option=option):
                count = hits.count("\n")
                self.expect([option, "red,green", "M.TXT"], header("M.TXT") + hits + summary(count))

    def test_blocks_overlap_without_merging(self):
        self.write("W.TXT", numbered(20, {10: "hit ten", 12: "hit twelve"}))
        self.expect(["/W2,2", "hit", "W.TXT"],
                    header("W.TXT") +
                    SEP + plain(8, 9) + "[10] hit ten\n" + "line 11\nhit twelve\n" + SEP +
                    SEP + "hit ten\nline 11\n" + "[12] hit twelve\n" + plain(13, 14) + SEP +
                    summary(2))

    def test_display_lines_of_a_dos_file(self):
        # CR LF line ends stay in the line; a long line wraps at its last blank
        # and numbers as two display lines; a form feed ends a line; control
        # characters vanish; a long hit line is cut to the screen width.
        long_words = "word " * 15 + "needle tail"
        long_hit = "needle" + "x" * 90
        data = ("first\r\n" + long_words + "\r\n" + "page\x0cne\x07edle\r\n" +
                long_hit + "\n").encode("latin-1")
        self.write("DOS.TXT", data)
        self.expect(["needle", "DOS.TXT"],
                    header("DOS.TXT") +
                    "[3] needle tail\r\n" +
                    "[5] needle\r\n" +
                    "[6] " + ("needle" + "x" * 69) + "\n" +
                    summary(3))

    def test_bit_seven_and_zero_bytes(self):
        self.write("HI.TXT", b"\xe6\xe9\x00nd\x80 me\nnot\n")
        self.expect(["find me", "HI.TXT"], header("HI.TXT") + "[1] find me\n" + summary(1))

    @linux_only("/proc")
    @unittest.skipUnless(os.path.exists("/proc/self/mem"), "needs an unreadable file")
    def test_read_error_ends_only_that_file(self):
        # The host refuses to read a process's memory at address 0.
        self.write("A.TXT", "a hit\n")
        self.expect(["/OHITS.LST", "/MNO", "nothing", "\\proc\\self\\MEM", "A.TXT"],
                    header("\\proc\\self\\MEM") + "CAN'T READ FILE\n" +
                    header("A.TXT") + "[1] a hit\n" + summary(1))
        self.assertEqual(self.read("HITS.LST"), b"A.TXT\r\n")


class OutputList(Search):
    def test_records_files_with_hits_and_appends(self):
        self.write("A.TXT", "a hit\n")
        self.write("B.TXT", "nothing\n")
        self.write("SUB/C.TXT", "hit again\n")
        self.write("HITS.LST", "OLD.TXT\r\n")
        self.findtxt("/OHITS.LST", "hit", "A.TXT", "B.TXT", "SUB\\C.TXT")
        self.assertEqual(self.read("HITS.LST"), b"OLD.TXT\r\nA.TXT\r\nSUB\\C.TXT\r\n")

    def test_created_even_without_hits(self):
        self.write("B.TXT", "nothing\n")
        self.expect(["/ONEW.LST", "hit", "B.TXT"], header("B.TXT"))
        self.assertEqual(self.read("NEW.LST"), b"")


if __name__ == "__main__":
    unittest.main()

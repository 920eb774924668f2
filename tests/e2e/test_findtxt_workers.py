"""findtxt's workers against its run on one processor: on random trees, the
report (standard output) and the output list must be the same, byte for
byte, whether the files are searched by a worker per processor or, with the
process bound to one processor, one after the other."""
import os
import random
import signal
import subprocess
import time
import unittest

from harness import FINDTXT, Folder

PROCESSORS = sorted(os.sched_getaffinity(0))
WORDS = ["error", "warning", "ERROR", "fine", "the", "err", "or", "x", "mirror", "\t", "ok"]


def one_processor():
    os.sched_setaffinity(0, {PROCESSORS[0]})


def random_text(rng, lines):
    out = []
    for _ in range(lines):
        roll = rng.random()
        if roll < 0.05:
            out.append("q" * rng.randrange(80, 400))  # cut into several display lines
        elif roll < 0.08:
            out.append("".join(chr(rng.randrange(1, 256)) for _ in range(rng.randrange(1, 60))))
        else:
            out.append(" ".join(rng.choice(WORDS) for _ in range(rng.randrange(0, 14))))
    return ("\n".join(out) + ("\n" if rng.random() < 0.9 else "")).encode("latin-1")


class Workers(Folder):
    def setUp(self):
        super().setUp()
        if len(PROCESSORS) < 2:
            self.skip("one processor: no workers to compare")

    def run_both(self, *args, stdin=b""):
        """Standard output and the output list OUT.LST of a run with every
        processor, and the same of a run on one; both start from the same
        output list."""
        outcomes = []
        for bind in (None, one_processor):
            before = self.read("OUT.LST") if os.path.exists(self.path("OUT.LST")) else None
            done = subprocess.run([FINDTXT, *args], input=stdin, cwd=self.dir,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=120, start_new_session=True, preexec_fn=bind)
            self.assertEqual(done.stderr, b"")
            listed = self.read("OUT.LST") if os.path.exists(self.path("OUT.LST")) else None
            outcomes.append((done.stdout, listed))
            if before is None:
                if listed is not None:
                    os.remove(self.path("OUT.LST"))
            else:
                self.write("OUT.LST", before)
        (many, many_list), (one, one_list) = outcomes
        self.assertEqual(many, one, "standard output differs")
        self.assertEqual(many_list, one_list, "the output list differs")
        return many

    def random_tree(self, seed, files):
        rng = random.Random(seed)
        for i in range(files):
            folder = "SUB\\" if i % 5 == 0 else ""
            size = rng.choice([0, 1, 3, 20, 200, 2000])
            self.write(folder.replace("\\", "/") + "F%05d.TXT" % i, random_text(rng, size))
        return rng

    def test_random_trees_many_options(self):
        for seed in range(4):
            with self.subTest(seed=seed):
                self.random_tree(seed, 400)
                for options in ([], ["/W2,1"], ["/MNO"], ["/C", "/MA"], ["/W0,20", "/MNA"]):
                    out = self.run_both(*options, "error,warning", "*.TXT", "SUB\\*.TXT")
                    self.assertIn(b"***** file name = SUB\\F00000.TXT", out)

    def test_files_reached_by_their_aliases(self):
        # Long names, which the workers open at once through the tables of
        # the folders' DOS names: in the current folder and in one reached by
        # its own alias, with a case twin that takes an alias too.
        rng = random.Random(21)
        for i in range(400):
            folder = "long folder/" if i % 4 == 0 else ""
            self.write(folder + "a report of week %d.txt" % i,
                       random_text(rng, rng.choice([0, 3, 20])))
        self.write("NOTES.TXT", b"error in the capitals\n")
        self.write("notes.txt", b"error in the twin\n")
        out = self.run_both("error,warning", "*.TXT", "LONGFO~1\\*.TXT")
        self.assertIn(b"***** file name = AREPO~99.TXT", out)
        self.assertIn(b"***** file name = LONGFO~1\\AREPOR~1.TXT", out)
        self.assertIn(b"***** file name = NOTES~1.TXT\r\n[1] error in the twin", out)

    def test_output_list_among_the_searched_files(self):
        # The output list is searched where the walk finds it, and must then
        # hold exactly the records written before it.
        self.random_tree(7, 300)
        # Just before it in the order, a report that keeps the writer busy.
        self.write("F0BIG.TXT", b"F0 hit\n" * 100000)
        self.write("OUT.LST", b"EARLIER.TXT\r\n")
        out = self.run_both("/OOUT.LST", "F0", "*.*")
        listed = out[out.index(b"***** file name = OUT.LST"):]
        self.assertRegex(listed, rb"^\*+ file name = OUT\.LST\r\n\[2\] F\d{5}\.TXT\r")
        self.assertIn(b"] F0BIG.TXT\r\r\nnumber of occurrences", listed)

    def test_hits_past_the_buffers(self):
        # Reports larger than a worker's ring: the worker waits for the writer.
        self.write("BIG.TXT", b"error here\n" * 60000 + b"tail\n")
        self.random_tree(3, 50)
        out = self.run_both("/W1,1", "error", "*.TXT")
        self.assertIn(b"number of occurrences: 60000", out)

    def test_a_large_file_in_pieces(self):
        # Large enough to be cut into pieces: hits everywhere, lines wider
        # than the screen across the cuts, bytes that are LF only without
        # bit 7, a line of 3 MB, and an end without any LF, where the last
        # pieces find no place to begin.
        rng = random.Random(13)
        chunk = random_text(rng, 30000) + b"\x8a error \x8a" * 40 + b"\f\r\n\x00"
        data = chunk * (36 * 2**20 // len(chunk))
        data += b"q" * 3000000 + b" warning\n" + data[:2**20]
        data += b"error with no line end " * 200000
        self.write("HUGE.TXT", data)
        self.write("AFTER.TXT", b"error after\n")
        for args in (["error,warning"], ["/C", "ERROR"], ["err*or"], ["/MA", "warn,ing"],
                     ["/MNO", "e,a,i,o,u"]):
            with self.subTest(args=args):
                out = self.run_both(*args, "*.TXT")
                self.assertIn(b"***** file name = AFTER.TXT", out)

    def test_unreadable_files_and_read_errors(self):
        self.random_tree(5, 120)
        # A read error: the host refuses to read a process's memory at 0.
        os.symlink("/proc/self/mem", self.path("MEM.TXT"))
        if os.geteuid() != 0:
            for i in range(0, 120, 9):
                os.chmod(self.path("F%05d.TXT" % i if i % 5 else "SUB/F%05d.TXT" % i), 0)
        out = self.run_both("/MNO", "zzz", "*.TXT", "SUB\\*.TXT")
        self.assertIn(b"CAN'T READ FILE", out)
        if os.geteuid() != 0:
            self.assertIn(b"CAN'T OPEN FILE", out)

    def test_pauses_with_keys_at_hand(self):
        # Without a key left, each pause ends at once: the same empty lines.
        self.random_tree(9, 200)
        out = self.run_both("/W1,0", "/PW", "error", "*.TXT")
        self.assertIn(b"-\r\n\r\n", out)
        self.run_both("/PS", "error", "*.TXT", stdin=b"x" * 5)

    def test_an_interrupt_keeps_what_was_written_in_order(self):
        # The first pause waits for a key that never comes; the interrupt
        # then ends the run with the report up to the pause, as written.
        self.random_tree(11, 300)
        whole = self.run_both("/W1,0", "/PW", "error", "*.TXT")
        pause = whole.index(b"-\r\n\r\n") + 3
        read_end, write_end = os.pipe()
        try:
            child = subprocess.Popen([FINDTXT, "/W1,0", "/PW", "error", "*.TXT"], cwd=self.dir,
                                     stdin=read_end, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
            time.sleep(1.0)
            child.send_signal(signal.SIGINT)
            out, err = child.communicate(timeout=30)
        finally:
            os.close(read_end)
            os.close(write_end)
        self.assertEqual(err, b"")
        self.assertEqual(child.returncode, -signal.SIGINT)
        self.assertEqual(out, whole[:pause])


if __name__ == "__main__":
    unittest.main()

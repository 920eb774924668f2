"""What a power loss during a swaptxt run can leave on disk. The checker
(crash_states.py) is tried first on hand-written traces of safe commit
orders and on wrong orders made from them; then the real program runs under
strace on a journaled file system and on tmpfs, and every state its calls
could leave must keep the checker's rules.

Run as `test_crash_states.py Checker` or `... RealRuns` for one half."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

from crash_states import TRACED, TraceError, check
from harness import SWAPTXT
from test_faults import read_tree, write_tree

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = "/crash/folder"  # where the hand-written traces ran


def fixture(name):
    with open(os.path.join(HERE, name)) as f:
        return f.read()


# A safe order, two files in two batches: each new text synced, the backup
# linked, a hidden name renamed (or exchanged) over the name, the folder
# synced, the report. The same with one syncfs a batch, which also makes the
# names of the batch before durable, so that its report waits for it.
INTENDED = fixture("crash_per_file.trace")
BATCHED = fixture("crash_per_batch.trace")
BEFORE = {"A.TXT": b"old\n", "B.TXT": b"old b\n", "NOTES.DOC": b"keep\n"}
AFTER = {"A.TXT": b"new\r\n\x1a", "A.BAK": b"old\n", "B.TXT": b"new b\r\n\x1a",
         "B.BAK": b"old b\n", "NOTES.DOC": b"keep\n"}


def first_line(trace, start):
    lines = trace.splitlines(keepends=True)
    return lines, next(i for i, line in enumerate(lines) if line.startswith(start))


def move(trace, start, after):
    """The trace with its first line that starts with `start` moved to just
    after the first line that starts with `after`."""
    lines, i = first_line(trace, start)
    line = lines.pop(i)
    _, j = first_line("".join(lines), after)
    lines.insert(j + 1, line)
    return "".join(lines)


def replace(trace, start, new):
    lines, i = first_line(trace, start)
    lines[i] = new + "\n"
    return "".join(lines)


SYNC_LINE = re.compile(r"^\s*(?:\[pid\s+)?\d+\]?\s+(?:<\.\.\. )?(?:fsync|fdatasync|syncfs|sync)\b")


def without_syncs(trace):
    return "".join(line for line in trace.splitlines(keepends=True)
                   if not SYNC_LINE.match(line))


class Checker(unittest.TestCase):
    def test_the_intended_orders_keep_every_rule(self):
        for what, trace in (("a sync a file", INTENDED), ("a sync a batch", BATCHED)):
            with self.subTest(what):
                result = check(trace, FOLDER, BEFORE, AFTER)
                self.assertEqual(result.rules, [], result.summary())
                self.assertEqual(result.rewritten, ["A.TXT", "B.TXT"])
                self.assertGreater(result.states, len(trace.splitlines()))

    def test_wrong_orders_break_their_rules(self):
        cases = [
            # The new text gets its name before it is durable: the name, and
            # the hidden temporary before it, may hold a torn or empty text.
            ("a link made before its sync",
             move(INTENDED, "100 fsync(4)", '100 rename(".A.TXT~"'), [1, 3, 5]),
            ("a report written before the folder sync",
             move(INTENDED, '100 write(1, "SWAPTXT', "100 close(4)"), [4]),
            # The original renamed to its backup first: the name is missing
            # until the new text takes it.
            ("the backup made by a rename",
             replace(INTENDED, '100 linkat(AT_FDCWD, "A.TXT"',
                     '100 rename("A.TXT", "A.BAK") = 0'), [5]),
            ("no sync at all", without_syncs(INTENDED), [1, 3, 4, 5]),
            ("a report before the next batch's sync",
             move(BATCHED, '100 write(1, "SWAPTXT', '100 linkat(AT_FDCWD, "B.TXT"'), [4]),
            ("no sync at all, in batches", without_syncs(BATCHED), [1, 3, 4, 5]),
        ]
        for what, trace, rules in cases:
            with self.subTest(what):
                self.assertEqual(check(trace, FOLDER, BEFORE, AFTER).rules, rules)

    def test_a_report_names_the_rule_the_state_and_the_call(self):
        trace = move(INTENDED, '100 write(1, "SWAPTXT', "100 close(4)")
        text = check(trace, FOLDER, BEFORE, AFTER).summary()
        self.assertIn("rule 4", text)
        self.assertIn("fails for A.TXT: it holds the original after its report", text)
        self.assertIn('write(1, "SWAPTXT', text)
        self.assertIn("the first 0 of 3 name changes made on disk (not: link A.BAK)", text)

    def test_a_trace_that_does_not_explain_the_folder_is_refused(self):
        # A call left out of the trace (or one the replay does not know)
        # would make every state wrong, so the checker stops.
        cases = [
            ("a lost link", replace(INTENDED, '100 linkat(AT_FDCWD, "B.TXT"', "")),
            ("a lost write", replace(INTENDED, '100 write(4, "new b', "")),
        ]
        for what, trace in cases:
            with self.subTest(what), self.assertRaises(TraceError):
                check(trace, FOLDER, BEFORE, AFTER)


def fs_type(path):
    return subprocess.run(["df", "--output=fstype", path], capture_output=True,
                          text=True, check=True).stdout.split()[-1]


def places():
    """The folders to run in: the usual temporary folder (a journaled file
    system here) and tmpfs, which syncs each file rather than the file system."""
    found = [tempfile.gettempdir()]
    if os.access("/dev/shm", os.W_OK) and fs_type("/dev/shm") == "tmpfs":
        found.append("/dev/shm")
    return found


def lines(first, count, hits=True):
    return b"".join(b"line %d %s\n" % (i, b"old" if hits else b"x")
                    for i in range(first, first + count))


SCENARIOS = {
    "plain files": {"A.TXT": b"an old tale\nold\n", "B.TXT": lines(1, 3), "C.TXT": b"old\n"},
    "no match": {"A.TXT": lines(1, 4, hits=False), "B.TXT": b"nothing here\n"},
    "an old backup": {"A.TXT": lines(1, 2), "A.BAK": b"the backup of an earlier run\n",
                      "B.TXT": b"old\n"},
    "one big file": {"BIG.TXT": lines(1, 30000), "SMALL.TXT": b"old\n"},
}
MANY = {"F%02d.TXT" % i: lines(i, 2) for i in range(40)}


def limited(limits):
    """A command prefix that runs the program under the shell's ulimit
    settings limits."""
    return ("sh", "-c", limits + ' && exec "$0" "$@"')


# Few descriptors allow few commits under way at once, and so small batches.
FEW_DESCRIPTORS = limited("ulimit -n 80")


class RealRuns(unittest.TestCase):
    def setUp(self):
        if shutil.which("strace") is None:
            self.skip("strace is not installed (.ci/install-deps brings it)")

    def traced(self, files, where, wrap=(), stdout=subprocess.PIPE, also=""):
        """Runs swaptxt old new *.TXT under strace (recording also the calls
        in also), in a new folder below where that holds files. Gives the
        folder, what it held before, the trace, the run and what check()
        found."""
        run = types.SimpleNamespace()
        run.folder = tempfile.mkdtemp(prefix="txttools-crash-", dir=where)
        self.addCleanup(shutil.rmtree, run.folder)
        write_tree(run.folder, files)
        run.before = files
        trace = run.folder + ".trace"
        self.addCleanup(os.remove, trace)
        env = dict(os.environ)
        # LeakSanitizer stops the world with ptrace, which strace holds.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        run.stderr = subprocess.run(
            ["strace", "-f", "-qq", "-xx", "-s", "4000000", "-o", trace,
             "-e", "trace=" + TRACED + also, *wrap, SWAPTXT, "old", "new", "*.TXT"],
            cwd=run.folder, stdout=stdout, stderr=subprocess.PIPE, env=env, timeout=120).stderr
        with open(trace, encoding="latin-1") as f:
            run.trace = f.read()
        run.result = check(run.trace, run.folder, run.before, read_tree(run.folder))
        return run

    def skip(self, reason):
        # Said on standard error too: ctest shows a skipped script as passed.
        print("skipped %s: %s" % (self.id(), reason), file=sys.stderr)
        self.skipTest(reason)

    def assert_kept(self, run, what):
        result = run.result
        self.assertTrue(result.rewritten, "%s: the run rewrote nothing\n%s" % (what, run.stderr))
        self.assertEqual(result.rules, [], "%s, %d states:\n%s" % (
            what, result.states, result.summary()))

    def test_scenarios(self):
        for where in places():
            for name, files in SCENARIOS.items():
                what = "%s on %s" % (name, fs_type(where))
                with self.subTest(what):
                    self.assert_kept(self.traced(files, where), what)

    def test_several_batches(self):
        for where in places():
            what = "several batches, on " + fs_type(where)
            with self.subTest(what):
                run = self.traced(MANY, where, FEW_DESCRIPTORS)
                self.assertGreater(len(re.findall(r"\d+\s+(?:fsync|syncfs)\(", run.trace)), 1,
                                   "one sync for the whole run")
                self.assert_kept(run, what)

    def test_a_thread_that_cannot_start(self):
        # A thread's stack is as large as the stack limit, more than the
        # address space may hold; the main thread's grows only as used.
        wrap = limited("ulimit -s 400000 && ulimit -v 300000")
        for where in places():
            what = "a thread that cannot start, on " + fs_type(where)
            with self.subTest(what):
                run = self.traced(SCENARIOS["plain files"], where, wrap, also=",mmap")
                if b"Sanitizer" in run.stderr and not run.result.rewritten:
                    # A sanitizer's memory does not fit in that space: it
                    # stops the program before it starts.
                    self.skip("the sanitizer cannot start under ulimit -v")
                self.assertTrue(re.search(r"MAP_STACK.*= -1 ENOMEM", run.trace),
                                "these limits no longer keep a thread from starting")
                self.assert_kept(run, what)

    def test_a_broken_pipe(self):
        for where in places():
            what = "a broken pipe, on " + fs_type(where)
            with self.subTest(what):
                read, write = os.pipe()
                os.close(read)
                try:
                    run = self.traced(MANY, where, FEW_DESCRIPTORS, stdout=write)
                finally:
                    os.close(write)
                self.assertTrue(re.search(r"\d+\s+write\(1, .*= -1 EPIPE", run.trace),
                                "nothing was written to the closed pipe")
                self.assert_kept(run, what)

    def test_the_syncs_made_are_needed(self):
        # The real trace with its syncs taken out must break the rules: the
        # program's own syncs are what make its names hold whole texts.
        for where in places():
            with self.subTest(fs_type(where)):
                run = self.traced(SCENARIOS["plain files"], where)
                self.assertTrue(re.search(r"\b(fsync|fdatasync|syncfs)\(", run.trace), "no sync")
                bare = check(without_syncs(run.trace), run.folder, run.before, read_tree(run.folder))
                self.assertIn(1, bare.rules, bare.summary())


if __name__ == "__main__":
    unittest.main()

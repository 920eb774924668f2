"""swaptxt hands a file's owner, group and ACL on to its new text and to a
file restored from its backup."""
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import SWAPTXT, SWAPTXT_BANNER, crlf

SWAPTXT_FAULTS = os.environ.get("SWAPTXT_FAULTS", "build/tests/swaptxt_faults")
ORIGINAL = b"hello world\n"
REWRITTEN = b"bye world\r\n\x1a"
# A group of no account: the kernel needs no entry in /etc/group to let a
# process belong to it.
SPARE_GROUP = 4242

AS_ROOT = os.geteuid() == 0


def report(name, changed):
    text = "***** file name = %s\n" % name
    if changed:
        text += "[1] hello world\n    bye world\nnumber of occurrences: 1\n\n"
    else:
        text += "[1] hello world\n    bye world\nCAN'T WRITE NEW FILE\n"
    return SWAPTXT_BANNER + crlf(text)


class Ownership(unittest.TestCase):
    """A folder that nobody can reach, holding copies of the programs (the
    build folder may be private) and the work folder."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="txttools-")
        os.chmod(self.root, 0o755)
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        for program in (SWAPTXT, SWAPTXT_FAULTS):
            shutil.copy(program, self.bin)
        self.dir = os.path.join(self.root, "work")
        os.mkdir(self.dir)
        self.nobody = pwd.getpwnam("nobody")

    def tearDown(self):
        shutil.rmtree(self.root)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, uid, gid, mode):
        with open(self.path(name), "wb") as f:
            f.write(ORIGINAL)
        os.chown(self.path(name), uid, gid)
        os.chmod(self.path(name), mode)

    def run_swap(self, name, fault=None, groups=None):
        """swaptxt hello bye NAME, with TXT_FAULT=fault in the fault build, and
        as nobody with the given supplementary groups when groups is a list."""
        program = os.path.join(self.bin, os.path.basename(SWAPTXT_FAULTS if fault else SWAPTXT))
        env = dict(os.environ, TXT_FAULT=fault) if fault else None
        preexec = None
        if groups is not None:
            os.chown(self.dir, self.nobody.pw_uid, self.nobody.pw_gid)
            preexec = lambda: (os.setgroups(groups), os.setgid(self.nobody.pw_gid),
                               os.setuid(self.nobody.pw_uid))
        done = subprocess.run([program, "hello", "bye", name], cwd=self.dir, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60, preexec_fn=preexec)
        self.assertEqual(done.stderr, b"")
        self.assertEqual(done.stdout, report(name, fault is None))

    def assertFile(self, name, data, uid, gid, mode):
        status = os.stat(self.path(name))
        with open(self.path(name), "rb") as f:
            self.assertEqual(f.read(), data, name)
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)),
                         (uid, gid, mode), name)

    @unittest.skipUnless(AS_ROOT, "only root may give a file to another user")
    def test_root_keeps_owner_group_and_mode(self):
        uid, gid = self.nobody.pw_uid, self.nobody.pw_gid
        # An injected failure of the first write makes the step restore the
        # file from its backup.
        for fault, text in ((None, REWRITTEN), ("write:1", ORIGINAL)):
            with self.subTest(fault=fault):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                self.write("A.TXT", uid, gid, 0o640)
                self.run_swap("A.TXT", fault)
                self.assertFile("A.TXT", text, uid, gid, 0o640)
                self.assertFile("A.BAK", ORIGINAL, uid, gid, 0o640)

    @unittest.skipUnless(AS_ROOT, "the test runs swaptxt as nobody")
    def test_user_keeps_a_group_of_their_own(self):
        uid, own = self.nobody.pw_uid, self.nobody.pw_gid
        # A group nobody belongs to is kept; one they do not belong to cannot
        # be, and the file then has nobody's own group, the step done all the same.
        cases = (("MEMBER.TXT", SPARE_GROUP, [SPARE_GROUP], SPARE_GROUP),
                 ("STRANGER.TXT", SPARE_GROUP, [], own))
        for name, group, groups, kept in cases:
            with self.subTest(name=name):
                self.write(name, uid, group, 0o664)
                self.run_swap(name, groups=groups)
                self.assertFile(name, REWRITTEN, uid, kept, 0o664)

    @unittest.skipUnless(shutil.which("setfacl"), "setfacl (Debian's acl package) is missing")
    def test_acl_is_kept(self):
        for fault, text in ((None, REWRITTEN), ("write:1", ORIGINAL)):
            with self.subTest(fault=fault):
                for name in os.listdir(self.dir):
                    os.unlink(self.path(name))
                self.write("B.TXT", os.getuid(), os.getgid(), 0o640)
                done = subprocess.run(["setfacl", "-m", "u:nobody:rw", self.path("B.TXT")],
                                      stderr=subprocess.PIPE)
                if done.returncode != 0:
                    self.skipTest("no ACLs here: %s" % done.stderr.decode(errors="replace"))
                self.run_swap("B.TXT", fault)
                acl = self.acl("B.BAK")
                self.assertIn("user:nobody:rw-", acl)
                self.assertEqual(self.acl("B.TXT"), acl)
                self.assertFile("B.TXT", text, os.getuid(), os.getgid(), 0o660)

    def acl(self, name):
        return subprocess.run(["getfacl", "-c", "-p", self.path(name)], check=True,
                              stdout=subprocess.PIPE, text=True).stdout


if __name__ == "__main__":
    unittest.main()

"""make package: the Debian source package built by dpkg-buildpackage."""
import gzip
import os
import re
import subprocess
import unittest

from harness import FINDTXT, FINDTXT_BANNER, SWAPTXT_BANNER, Folder

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.dirname(os.path.abspath(FINDTXT))
STAGE = os.path.join(BUILD, "debian-package")
BANNERS = {"findtxt": FINDTXT_BANNER, "swaptxt": SWAPTXT_BANNER}


def source_file(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as f:
        return f.read()


class DebianPackage(Folder):
    def test_package_builds_from_debian_and_passes_lintian(self):
        for old in os.listdir(BUILD):
            if old.endswith(".deb"):
                os.remove(os.path.join(BUILD, old))
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "DESTDIR")}
        done = subprocess.run(["make", "-C", SOURCE, "--no-print-directory", "BUILD=" + BUILD,
                               "JOBS=4", "package"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout.decode("latin-1"))
        debs = sorted(n for n in os.listdir(BUILD) if n.endswith(".deb"))
        self.assertEqual(len(debs), 2, debs)
        self.assertRegex(debs[0], r"^txttools-dbgsym_1\.0_\w+\.deb$")
        self.assertRegex(debs[1], r"^txttools_1\.0_\w+\.deb$")
        deb = os.path.join(BUILD, debs[1])
        # The source package is built too.
        for name in ("txttools_1.0.dsc", "txttools_1.0.tar.xz"):
            self.assertTrue(os.path.exists(os.path.join(STAGE, name)), name)

        def field(name):
            return subprocess.run(["dpkg-deb", "-f", deb, name], stdout=subprocess.PIPE,
                                  check=True).stdout.decode().strip()

        self.assertEqual((field("Package"), field("Version"), field("Maintainer")),
                         ("txttools", "1.0", "the txttools authors <txttools@example.org>"))
        self.assertRegex(field("Depends"), r"\blibc6\b")
        summary, *rest = field("Description").split("\n")
        self.assertIn("search text files", summary)
        self.assertGreater(len(rest), 5)

        listing = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE,
                                 check=True).stdout.decode()
        names = sorted(line.split()[-1] for line in listing.splitlines()
                       if not line.startswith("d"))
        self.assertEqual(names, ["./usr/bin/findtxt", "./usr/bin/swaptxt",
                                 "./usr/share/doc/txttools/README.md.gz",
                                 "./usr/share/doc/txttools/changelog.gz",
                                 "./usr/share/doc/txttools/copyright",
                                 "./usr/share/man/man1/findtxt.1.gz",
                                 "./usr/share/man/man1/swaptxt.1.gz"])
        root = self.path("root")
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        usr = os.path.join(root, "usr")
        for program in ("findtxt", "swaptxt"):
            self.assertEqual(self.run_tool(os.path.join(usr, "bin", program)), BANNERS[program])
            with gzip.open(os.path.join(usr, "share/man/man1", program + ".1.gz")) as f:
                self.assertEqual(f.read(), source_file("man", program + ".1"))
        doc = os.path.join(usr, "share/doc/txttools")
        with gzip.open(os.path.join(doc, "changelog.gz")) as f:
            self.assertEqual(f.read(), source_file("debian", "changelog"))
        with open(os.path.join(doc, "copyright"), "rb") as f:
            self.assertEqual(f.read(), source_file("debian", "copyright"))

        # No error, warning or info on the .changes (the source, both binary
        # packages and the build's record).
        changes = [n for n in os.listdir(STAGE) if n.endswith(".changes")]
        self.assertEqual(len(changes), 1, changes)
        done = subprocess.run(["lintian", "-I", os.path.join(STAGE, changes[0])],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual((done.returncode, done.stdout.decode()), (0, ""))

    def test_copyright_carries_the_licence_of_license(self):
        # debian/copyright is the licence in Debian's format: the holder and
        # text of LICENSE, each line indented and an empty one as " .".
        licence = source_file("LICENSE").decode().rstrip("\n").split("\n")
        holder = re.fullmatch(r"Copyright \(c\) (\d+ .+)", licence[2]).group(1)
        text = "".join(" %s\n" % (line or ".") for line in licence[4:])
        copyright = source_file("debian", "copyright").decode()
        self.assertIn("\nFiles: *\nCopyright: %s\nLicense: Expat\n" % holder, copyright)
        self.assertTrue(copyright.endswith("\n\nLicense: Expat\n" + text), copyright)


if __name__ == "__main__":
    unittest.main()

"""make package-windows: the zip that Windows users get."""
import os
import subprocess
import tempfile
import unittest
import zipfile

from harness import FINDTXT, FINDTXT_BANNER, WINE, command

BUILD = os.path.dirname(os.path.abspath(FINDTXT))
NAME = "txttools-1.0-win64"


@unittest.skipUnless(WINE, "the Windows build's package")
class WindowsPackage(unittest.TestCase):
    def test_programs_readme_and_pages_with_cr_lf(self):
        subprocess.run(["cmake", "--build", BUILD, "--target", "package_windows"], check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        with zipfile.ZipFile(os.path.join(BUILD, NAME + ".zip")) as archive:
            names = sorted(archive.namelist())
            self.assertEqual([n for n in names if not n.endswith("/")], [
                NAME + "/" + n for n in
                ("README.txt", "findtxt.exe", "findtxt.txt", "swaptxt.exe", "swaptxt.txt")])
            for page in ("README.txt", "findtxt.txt", "swaptxt.txt"):
                text = archive.read(NAME + "/" + page)
                self.assertGreater(len(text), 1000, page)
                # Every line ends in CR LF, and no line has a stray CR.
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), page)
                self.assertEqual(text.count(b"\r"), text.count(b"\r\n"), page)
                self.assertNotIn(b"\x08", text, page)  # no overstriking
            self.assertIn(b"FINDTXT", archive.read(NAME + "/findtxt.txt"))
            with tempfile.TemporaryDirectory() as folder:
                archive.extractall(folder)
                program = os.path.join(folder, NAME, "findtxt.exe")
                os.chmod(program, 0o755)
                done = subprocess.run(command(program), cwd=folder, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.stdout, done.stderr), (FINDTXT_BANNER, b""))


if __name__ == "__main__":
    unittest.main()

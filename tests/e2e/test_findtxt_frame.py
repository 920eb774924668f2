"""findtxt's frame: banner, options, list files and the walk, end to end."""
import os
import unittest

from harness import FINDTXT_BANNER, WINE, WINE_TEMP, Folder, crlf

NO_HIT = "QQQ-NO-SUCH-TEXT"


def headers(*paths):
    return "".join("***** file name = %s\n" % p for p in paths)


class Frame(Folder):
    def expect(self, args, text, **kw):
        self.assertEqual(self.findtxt(*args, **kw), FINDTXT_BANNER + crlf(text))

    def test_only_the_banner(self):
        self.write("a.txt", "x\n")
        for args in ([], ["pattern"], ["*.TXT"], ["/C", "/MA"], ["/", "/X", "/Y"]):
            with self.subTest(args=args):
                self.expect(args, "")

    def test_option_after_the_pattern_is_a_file_spec(self):
        self.expect([NO_HIT, "/C"], "INVALID FILE NAME: /C\n")

    def test_invalid_names_and_no_matches(self):
        os.mkdir(self.path("docs"))
        self.write("docs/a.txt", "x\n")
        self.expect([NO_HIT, "C:/DOCS/A.TXT", "docs/a.txt", "LETTERS1.TEXT", "A:B:C",
                     "*.XYZ", "NOSUCH\\*.*", "*\\A.TXT", "DOCS\\", "DOCS"],
                    "INVALID FILE NAME: /DOCS/A.TXT\n"
                    "INVALID FILE NAME: docs/a.txt\n"
                    "INVALID FILE NAME: LETTERS1.TEXT\n"
                    "INVALID FILE NAME: B:C\n"
                    "NO FILES MATCH *.XYZ\n"
                    "NO FILES MATCH NOSUCH\\*.*\n"
                    "NO FILES MATCH *\\A.TXT\n"
                    "NO FILES MATCH DOCS\\\n"
                    "NO FILES MATCH DOCS\n")

    def test_header_keeps_the_directory_part_as_typed(self):
        self.write("Sub/b.txt", "x\n")
        self.write("Sub/a.txt", "x\n")
        # Under wine, the folder as Windows names it on drive C:.
        absolute = ("z:" + self.dir.replace("/", "\\") if not WINE else
                    "c:\\" + os.path.relpath(self.dir, os.path.dirname(WINE_TEMP)).replace("/", "\\"))
        self.expect([NO_HIT, "sub\\*.txt", "C:SUB\\A.*", "%s\\sub\\b.TXT" % absolute,
                     ".\\Sub\\..\\sub\\A.TXT"],
                    headers("sub\\A.TXT", "sub\\B.TXT", "C:SUB\\A.TXT",
                            "%s\\sub\\B.TXT" % absolute, ".\\Sub\\..\\sub\\A.TXT"))

    def test_dos_names_order_and_what_is_never_found(self):
        for name in ("zeta.txt", "CMakeLists.txt", "alpha.txt", "my notes.txt", ".hidden.txt",
                     "Read.Only.TXT", "b"):
            self.write(name, "x\n")
        os.chmod(self.path("Read.Only.TXT"), 0o444)
        os.mkdir(self.path("dir.txt"))
        os.symlink("nowhere", self.path("dangle.txt"))
        os.symlink("alpha.txt", self.path("link.txt"))
        self.expect([NO_HIT, "*.*"],
                    headers("ALPHA.TXT", "B", "CMAKEL~1.TXT", "LINK.TXT", "MYNOTE~1.TXT",
                            "READON~1.TXT", "ZETA.TXT"))
        self.expect([NO_HIT, "*", "?", "cmakel~1.txt"], headers("B", "B", "CMAKEL~1.TXT"))

    def test_a_file_matched_twice_is_searched_twice(self):
        self.write("a.txt", "x\n")
        self.expect([NO_HIT, "A.TXT", "*.TXT"], headers("A.TXT", "A.TXT"))

    def test_failing_output_list_ends_the_run_at_once(self):
        self.write("a.txt", "x\n")
        self.write("list", "a.txt\n")
        self.expect(["/O", "/Ilist", "x", "a.txt"], "CAN'T OPEN OUTPUT FILE: \n")
        self.expect(["/Onodir\\out.lst", "/Inone", "x", "a.txt"],
                    "CAN'T OPEN OUTPUT FILE: nodir\\out.lst\n")

    def test_failing_list_file_ends_the_run_at_once(self):
        self.write("a.txt", "x\n")
        self.expect(["/Inone.lst", "/Oout.lst", "x", "a.txt"], "CAN'T OPEN INPUT FILE: none.lst\n")
        self.expect(["/I", "x", "a.txt"], "CAN'T OPEN INPUT FILE: \n")
        self.assertFalse(os.path.exists(self.path("out.lst")))

    def test_output_list_is_created_even_without_hits(self):
        self.expect(["/Oout.lst", NO_HIT, "*.TXT"], "NO FILES MATCH *.TXT\n")
        self.assertEqual(self.read("out.lst"), b"")
        self.write("old.lst", "kept\r\n")
        self.expect(["/Oold.lst", NO_HIT], "")
        self.assertEqual(self.read("old.lst"), b"kept\r\n")

    def test_list_file_replaces_the_command_line_file_specs(self):
        self.write("a.txt", "x\n")
        self.write("b.txt", "x\n")
        self.write("specs.lst", "a.txt\t; old\r\n\r\n\x0b\x0c  B.TXT   *.xyz\r\n\x1aC.TXT\r\n")
        self.expect(["/Ispecs.lst", NO_HIT, "b.txt"],
                    headers("A.TXT") + "INVALID FILE NAME: ;\nNO FILES MATCH old\n" +
                    headers("B.TXT") + "NO FILES MATCH *.xyz\n")

    def test_empty_list_file_gives_nothing(self):
        self.write("a.txt", "x\n")
        self.write("empty.lst", " \r\n\t\r\n")
        self.expect(["/Iempty.lst", NO_HIT, "a.txt"], "")

    def test_second_list_file_takes_the_place_of_the_first(self):
        self.write("a.txt", "x\n")
        self.write("b.txt", "x\n")
        self.write("one.lst", "a.txt\n")
        self.write("two.lst", "b.txt\n")
        self.expect(["/Ione.lst", "/Itwo.lst", NO_HIT], headers("B.TXT"))

    def test_too_long_list_file_spec_is_refused(self):
        self.write("a.txt", "x\n")
        self.write("long.lst", "x" * 600 + " a.txt\n")
        self.expect(["/Ilong.lst", NO_HIT],
                    "FILE NAME TOO LONG: %s\n" % ("x" * 511) + headers("A.TXT"))

    def test_too_long_path_is_refused(self):
        spec = "D\\" * 3000 + "*.TXT"
        self.expect([NO_HIT, spec], "PATH TOO LONG: %s\n" % spec)


if __name__ == "__main__":
    unittest.main()

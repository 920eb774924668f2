"""findtxt's frame: banner, options and the walk, end to end."""
import unittest

from harness import FINDTXT_BANNER, Folder


class Banner(Folder):
    def test_no_arguments_only_banner(self):
        self.assertEqual(self.findtxt(), FINDTXT_BANNER)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The naming rule of the generated message headers (cmake/message_names.py), on a message file
of its own: words of the text, markers and escapes left out, shared names numbered."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "cmake", "message_names.py")

FILE = r"""# a comment
 101, File cannot be opened.
102 , File $0 cannot be opened.
200, Out of memory.
309, Logon failed.
310, The file's name %s is not valid:\nit is %1!s! long, and the limit is %d.
311, $0
"""


class MessageNames(unittest.TestCase):
    def generate(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "k25.msg")
            with open(source, "w", encoding="utf-8") as f:
                f.write(FILE)
            header = os.path.join(folder, "out", "k25_messages.h")
            subprocess.run([sys.executable, GENERATOR, source, "K25", header], check=True)
            with open(header, encoding="utf-8") as f:
                return f.read()

    def test_names_by_the_rule(self):
        header = self.generate()
        for name, number in [("K25_FILE_CANNOT_BE_OPENED_101", 101), ("K25_FILE_CANNOT_BE_OPENED_102", 102),
                             ("K25_OUT_OF_MEMORY", 200), ("K25_LOGON_FAILED", 309),
                             ("K25_FILES_NAME_IS_NOT_VALID_IT", 310), ("K25_311", 311)]:
            self.assertIn(f"inline constexpr int32_t {name} = {number};", header)
        self.assertEqual(header.count("inline constexpr"), 6)


if __name__ == "__main__":
    unittest.main()

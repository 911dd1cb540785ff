#!/usr/bin/env python3
"""Runs a fuzzer briefly and checks that it removed its scratch file or folder
(named after its process id) when it ended.
    fuzz_scratch_test.py FUZZER CORPUS NAME_PATTERN   (pattern with %d for the pid)"""
import os
import subprocess
import sys
import tempfile
import unittest

FUZZER = sys.argv.pop(1)
CORPUS = sys.argv.pop(1)
NAME_PATTERN = sys.argv.pop(1)


class fuzz_scratch(unittest.TestCase):
    def test_the_scratch_folder_is_gone_after_a_run(self):
        with tempfile.TemporaryDirectory() as work:
            scratch_corpus = os.path.join(work, "corpus")
            os.mkdir(scratch_corpus)
            process = subprocess.Popen([FUZZER, "-runs=50", "-seed=1", "-max_len=2048", scratch_corpus, CORPUS],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                       env=dict(os.environ, TMPDIR=work))
            _, stderr = process.communicate(timeout=300)
            self.assertEqual(process.returncode, 0, stderr[-4000:])
            name = NAME_PATTERN % process.pid
            for base in ("/dev/shm", work):
                self.assertFalse(os.path.exists(os.path.join(base, name)), base)


if __name__ == "__main__":
    unittest.main()

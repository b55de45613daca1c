#!/usr/bin/env python3
"""scripts/skip-reasons on small runs: what ctest printed, and its log."""
import importlib.machinery
import os
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'skip-reasons')
skip_reasons = types.ModuleType('skip_reasons')
skip_reasons.__file__ = SCRIPT
importlib.machinery.SourceFileLoader('skip_reasons', SCRIPT).exec_module(skip_reasons)


def entry(number, name, output):
    """One test as ctest's LastTest.log holds it."""
    return (f'{number}/9 Testing: {name}\n{number}/9 Test: {name}\nCommand: "x"\nDirectory: /d\n'
            f'"{name}" start time: Jan 01 00:00 UTC\nOutput:\n{"-" * 58}\n{output}<end of output>\n'
            f'Test time =   0.00 sec\n{"-" * 58}\nTest Passed.\n"{name}" end time: Jan 01 00:00 UTC\n\n')


GTEST = ('[ RUN      ] Locale.Comma\nformat_test.cpp:67: Skipped\nno German locale could be set;\n'
         'scripts/setup generates it\n\n[  SKIPPED ] Locale.Comma (0 ms)\n[  SKIPPED ] 1 test, listed below:\n'
         '[  SKIPPED ] Locale.Comma\n')
LOG = (entry(1, 'suite.Locale.Comma', GTEST) + entry(2, 'host.io.full_disk', 'SKIPPED: only root mounts a tmpfs\n')
       + entry(3, 'by_code', 'first\nno tmpfs here\n') + entry(4, 'silent', '')
       + entry(5, 'host.cli', 'SKIPPED: a passing test that says so is not listed\n'))

# name, the names ctest lists as skipped, the lines expected
CASES = [
    ('GTEST_SKIP gives its message, its lines joined', ['suite.Locale.Comma'],
     ['skipped suite.Locale.Comma: no German locale could be set; scripts/setup generates it']),
    ('a script says SKIPPED:', ['host.io.full_disk'], ['skipped host.io.full_disk: only root mounts a tmpfs']),
    ('a skip by return code: the last line it printed', ['by_code'], ['skipped by_code: no tmpfs here']),
    ('nothing printed', ['silent'], ['skipped silent: (it printed nothing)']),
    ('a test missing from the log', ['gone'], ['skipped gone: (it printed nothing)']),
    ('no test skipped', [], []),
]


def ctest_output(names):
    listed = ''.join(f'\t  {n} - {name} (Skipped)\n' for n, name in enumerate(names, 1))
    return ('Test project /p\n1/9 Test #5: host.cli ....   Passed    0.01 sec\n\n'
            f'The following tests did not run:\n{listed}' if names else 'Test project /p\n')


class SkipReasons(unittest.TestCase):
    def test_cases(self):
        for name, skipped, expected in CASES:
            with self.subTest(name):
                lines = [f'skipped {n}: {why}' for n, why in skip_reasons.skipped(ctest_output(skipped), LOG)]
                self.assertEqual(lines, expected)


if __name__ == '__main__':
    unittest.main()

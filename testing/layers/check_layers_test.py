#!/usr/bin/env python3
"""scripts/check-layers on small trees, one planted include each: it passes a tree that keeps
its floors and fails, naming the line, on an include that runs up a floor (between top-level
folders or between the floors inside report/), out of a library into the test support, out of
the ground floor, or round a circle."""
import os, subprocess, sys, tempfile

check = os.path.join(sys.argv[1], 'scripts', 'check-layers')

# (what the tree shows, its files as path -> included names, passes?, a text the output holds)
CASES = [
    ('a library on the floors below it', {
        'toolkit/util/a.h': [], 'media/segments/b.cpp': ['a.h'], 'report/run/c.cpp': ['b.cpp', 'a.h']},
     True, 'no fault'),
    ('an include up a floor', {
        'common/core/a.cpp': ['lumbrisk.h'], 'cuecards/lumbrisk.h': []},
     False, 'common/core/a.cpp: includes cuecards/lumbrisk.h from cuecards/, a floor above common/'),
    ('a test that reaches up', {
        'common/tests/a_test.cpp': ['lumbrisk.h'], 'cuecards/lumbrisk.h': []},
     True, 'no fault'),
    ('a library on the test support', {
        'media/sound/a.cpp': ['host.h'], 'testing/host.h': []},
     False, 'media/sound/a.cpp: includes testing/host.h from testing/, beside the floors'),
    ('a ground-floor test that reaches up', {
        'platform/db/tests/a_test.cpp': ['a.h'], 'common/core/a.h': []},
     False, 'platform/db/tests/a_test.cpp: includes common/core/a.h from above platform/'),
    ('a folder on no floor', {
        'attic/a.cpp': []},
     False, 'attic/a.cpp: stands in attic/, which is on no floor'),
    ('the run context reaching up to the definition model', {
        'report/runctx/trace.cpp': ['definition.h'], 'report/definition/definition.h': ['run_context.h'],
        'report/runctx/run_context.h': []},
     False, 'report/runctx/trace.cpp: includes report/definition/definition.h from report/definition/, '
            'a floor above report/runctx/'),
    ('the formatter\'s pages reaching up to run control', {
        'report/format/page/char_output_file.cpp': ['runctl.h'], 'report/runctl/runctl.h': []},
     False, 'report/format/page/char_output_file.cpp: includes report/runctl/runctl.h from report/runctl/, '
            'a floor above report/format/page/'),
    ('a test inside report/ that reaches up', {
        'report/runctx/tests/a_test.cpp': ['definition.h'], 'report/definition/definition.h': []},
     True, 'no fault'),
    ('a folder of report/ on none of its floors', {
        'report/attic/a.cpp': []},
     False, 'report/attic/a.cpp: stands in report/attic/, which is on no floor of report/'),
    ('a circle inside a floor', {
        'report/run/a.h': ['b.h'], 'report/run/b.h': ['a.h']},
     False, 'include circle: report/run/a.h report/run/b.h'),
]

failed = 0
for name, tree, passes, text in CASES:
    with tempfile.TemporaryDirectory() as root:
        for path, names in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.writelines(f'#include "{n}"\n' for n in names)
        run = subprocess.run([check, root], capture_output=True, text=True)
    if (run.returncode == 0) != passes or text not in run.stdout:
        failed += 1
        print(f'FAIL {name}: exit {run.returncode}\n{run.stdout}{run.stderr}')
    else:
        print(f'ok   {name}')
sys.exit(1 if failed else 0)

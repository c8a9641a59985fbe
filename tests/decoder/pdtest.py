#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Runs a decoder's tests as sigrok-test lays them out, with pdrun in place of its runtc.

usage: pdtest.py [--fix] PDRUN TEST-DIRECTORY DUMPS-DIRECTORY DECODER

TEST-DIRECTORY/DECODER/test.conf lists the tests in sigrok-test's syntax: "test NAME", then
"protocol-decoder ID [channel NAME=INDEX | option KEY=VALUE]..." (several stack), "input PATH"
(under DUMPS-DIRECTORY) and "output ID TYPE [class CLASS] match FILE". Each output is compared
with its file; --fix writes the files instead (read what changed before committing them).
"""

import difflib
import os
import subprocess
import sys
import tempfile


def parse(path):
    tests = []
    for number, line in enumerate(open(path), 1):
        words = line.split()
        if not words or words[0].startswith('#'):
            continue
        key, rest = words[0], words[1:]
        if key == 'test' and len(rest) == 1:
            tests.append({'name': rest[0], 'decoders': [], 'outputs': []})
        elif tests and key == 'protocol-decoder' and rest and len(rest) % 2 == 1:
            decoder = {'id': rest[0], 'channels': [], 'options': []}
            for kind, setting in zip(rest[1::2], rest[2::2]):
                if kind not in ('channel', 'option') or '=' not in setting:
                    sys.exit('%s:%d: not a channel or option: %s' % (path, number, line.strip()))
                decoder[kind + 's'].append(setting)
            tests[-1]['decoders'].append(decoder)
        elif tests and key == 'input' and len(rest) == 1:
            tests[-1]['input'] = rest[0]
        elif tests and key == 'output' and len(rest) >= 4:
            output = {'decoder': rest[0], 'type': rest[1]}
            fields = dict(zip(rest[2::2], rest[3::2]))
            if set(fields) - {'class', 'match'} or 'match' not in fields or len(rest) % 2:
                sys.exit('%s:%d: not an output: %s' % (path, number, line.strip()))
            output.update(fields)
            tests[-1]['outputs'].append(output)
        else:
            sys.exit('%s:%d: cannot read: %s' % (path, number, line.strip()))
    return tests


def main():
    args = sys.argv[1:]
    fix = args[:1] == ['--fix']
    if fix:
        args = args[1:]
    if len(args) != 4:
        sys.exit(__doc__.strip())
    pdrun, tests_dir, dumps_dir, decoder = args
    here = os.path.join(tests_dir, decoder)
    failed = 0
    for test in parse(os.path.join(here, 'test.conf')):
        command = [pdrun]
        for d in test['decoders']:
            command += ['-P', d['id']]
            for channel in d['channels']:
                command += ['-p', channel]
            for option in d['options']:
                command += ['-o', option]
        command += ['-i', os.path.join(dumps_dir, test['input'])]
        for output in test['outputs']:
            name = '%s/%s/%s' % (decoder, test['name'], output['type'])
            request = '%s:%s' % (output['decoder'], output['type'])
            if 'class' in output:
                request += ':' + output['class']
                name += '/' + output['class']
            with tempfile.NamedTemporaryFile('r') as got:
                run = subprocess.run(command + ['-O', request, '-f', got.name], capture_output=True, text=True)
                text = got.read()
            expected_path = os.path.join(here, output['match'])
            if run.returncode != 0 or run.stderr:
                print('%s: pdrun failed (%d): %s' % (name, run.returncode, run.stderr.strip()))
                failed += 1
            elif fix:
                open(expected_path, 'w').write(text)
            elif not os.path.exists(expected_path) or open(expected_path).read() != text:
                expected = open(expected_path).read() if os.path.exists(expected_path) else ''
                print('%s: not as in %s:' % (name, output['match']))
                diff = difflib.unified_diff(expected.splitlines(), text.splitlines(), 'expected', 'got', lineterm='')
                print('\n'.join(list(diff)[:20]))
                failed += 1
            else:
                print('%s: ok' % name)
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()

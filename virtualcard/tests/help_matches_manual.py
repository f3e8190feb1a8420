#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""kvtcard's help and its manual page agree: `kvtcard --help` and `kvtcard COMMAND --help` for
every command the usage names exit 0, every option that any help names is in the manual page's
synopsis or options, and every option there is in the help (the Windows build, which has no
monitor and no olad, offers neither --headless nor --ola).

Usage: help_matches_manual.py [--windows] MANPAGE PROGRAM [ARGS...]
  PROGRAM ARGS... start kvtcard (for Windows: wine kvtcard.exe)."""
import re
import subprocess
import sys

OPTION = re.compile(r"--[a-z][a-z0-9-]*")
WINDOWS_LACKS = {"--headless", "--ola"}


def manual_options(path):
    """The options the manual page's SYNOPSIS and OPTIONS sections name."""
    wanted, options = False, set()
    with open(path, encoding="utf-8") as page:
        for line in page:
            if line.startswith(".SH"):
                wanted = line.split(None, 1)[1].strip().strip('"') in ("SYNOPSIS", "OPTIONS")
            elif wanted:
                options |= set(OPTION.findall(line.replace("\\-", "-")))
    return options


def run(program, *args):
    done = subprocess.run([*program, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.replace("\r\n", "\n"), done.stderr


def main():
    args = sys.argv[1:]
    windows = args[:1] == ["--windows"]
    if windows:
        args = args[1:]
    manual, program = args[0], args[1:]
    failures = []

    code, usage, err = run(program, "--help")
    if code != 0 or not usage.startswith("usage: kvtcard "):
        failures.append("kvtcard --help: exit %d, %r %r" % (code, usage, err))
    commands = [m.group(1) for m in re.finditer(r"^(?:usage:)? +kvtcard ([a-z]+)", usage, re.M)]
    if not commands:
        failures.append("kvtcard --help names no command")
    helped = set(OPTION.findall(usage))
    for command in commands:
        for flag in ("--help", "-h"):
            code, out, err = run(program, command, flag)
            if code != 0 or not out.startswith("usage: kvtcard %s" % command):
                failures.append("kvtcard %s %s: exit %d, %r %r" % (command, flag, code, out, err))
            helped |= set(OPTION.findall(out))
    code, out, err = run(program, "--version")
    if code != 0 or not re.fullmatch(r"kvtcard [0-9][0-9.]*\n", out):
        failures.append("kvtcard --version: exit %d, %r %r" % (code, out, err))

    documented = manual_options(manual)
    for option in sorted(helped - documented):
        failures.append("the help names %s, the manual page does not" % option)
    if windows:
        for option in sorted(helped & WINDOWS_LACKS):
            failures.append("the Windows build's help offers %s" % option)
    else:
        for option in sorted(documented - helped):
            failures.append("the manual page names %s, no help does" % option)

    for failure in failures:
        print("FAIL  " + failure)
    print("%d commands, %d options in the help, %d in the manual page" %
          (len(commands), len(helped), len(documented)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

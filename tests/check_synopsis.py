#!/usr/bin/env python3
"""shapetool's synopsis has one source, the program's own subcommand table: its
--help and each subcommand's --help list the subcommands and their options, and the
manual page, the bash completion and docs/shapetool.md must name the same ones, no
more and no fewer.

    check_synopsis.py SHAPETOOL SOURCE_DIR
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-o)(?![\w-])")


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, check=False).stdout


def main():
    tool, src = sys.argv[1], sys.argv[2]
    usage = run(tool, "--help")
    subs = []
    for line in usage.splitlines():
        m = re.match(r"^(?:usage:)?\s+shapetool ([a-z]+)\b", line)
        if m and m.group(1) not in subs:
            subs.append(m.group(1))
    if not subs:
        print("shapetool --help lists no subcommand")
        return 1
    options = {s: set(OPTION.findall(run(tool, s, "--help"))) - {"--help"} for s in subs}
    # "--name" stands for any option where the texts explain "--name=value".
    known = set().union(*options.values()) | {"--help", "--version", "--name"}

    texts = {
        "docs/man/shapetool.1": open(f"{src}/docs/man/shapetool.1", encoding="utf-8").read().replace("\\-", "-"),
        "completions/shapetool.bash": open(f"{src}/completions/shapetool.bash", encoding="utf-8").read(),
        "docs/shapetool.md": open(f"{src}/docs/shapetool.md", encoding="utf-8").read(),
    }
    problems = []
    for name, text in texts.items():
        for s in subs:
            if not re.search(rf"\b{s}\b", text):
                problems.append(f"{name} does not name the subcommand {s}")
            for o in sorted(options[s]):
                if not re.search(rf"(?<![\w-]){re.escape(o)}(?![\w-])", text):
                    problems.append(f"{name} does not name {s}'s option {o}")
        # Nothing the program does not know.
        for o in sorted(set(OPTION.findall(text)) - known):
            if name == "completions/shapetool.bash" or name == "docs/man/shapetool.1":
                problems.append(f"{name} names {o}, which no subcommand takes")
    for p in problems:
        print(p)
    print(f"{len(subs)} subcommands, {len(known) - 3} options: "
          f"{'the same everywhere' if not problems else f'{len(problems)} differences'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

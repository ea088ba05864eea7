#!/usr/bin/env python3
"""The message files' reading, and a header of named message numbers generated from one file.

    message_names.py MSG_FILE PREFIX OUTPUT_HEADER

Shared with testing/messages/message_check.py, which reads the texts the same way and resolves
a raise written with a generated name to its number.

The name rule, so that a name can be told from its text without opening the header:
  - the text's words (runs of ASCII letters and digits), upper-cased, after its argument
    markers ($0, %s, %1!s! ...) and escapes (\\n, \\xHH ...) are dropped and its apostrophes
    closed up ("file's" is FILES);
  - the words "A", "AN" and "THE" are left out, and at most six words are kept;
  - the name is PREFIX_ followed by the words joined with "_".
  - When two or more messages come to the same name, each of them gets its number after it
    (PREFIX_FILE_CANNOT_BE_OPENED_101): a message added later never takes over a name that an
    existing raise uses; at worst that raise stops compiling and is renamed.
A message whose text has no word is named PREFIX_<number>.
"""
import os
import re
import sys

MARKER = re.compile(r"%(?:\d+!\w+!|\[\d+\]s|-?\d*(?:l|ll|z|h)?[sdiuxXcf])|\$\d")
ESCAPE = re.compile(r"\\(?:x[0-9A-Fa-f]{2}|.)")
LEFT_OUT = {"A", "AN", "THE"}
MOST_WORDS = 6


def read_texts(path):
    """number -> text of a message file (an absent file gives none)."""
    texts = {}
    if not os.path.exists(path):
        return texts
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            number, _, text = stripped.partition(",")
            if number.strip().isdigit():
                texts[int(number)] = text.strip()
    return texts


def base_name(prefix, text):
    words = re.findall(r"[A-Za-z0-9]+", ESCAPE.sub(" ", MARKER.sub(" ", text)).replace("'", ""))
    words = [w.upper() for w in words if w.upper() not in LEFT_OUT][:MOST_WORDS]
    return "_".join([prefix, *words]) if words else None


def names(texts, prefix):
    """number -> name, by the rule above."""
    bases = {number: base_name(prefix, text) for number, text in texts.items()}
    counts = {}
    for base in bases.values():
        counts[base] = counts.get(base, 0) + 1
    return {number: (base if base and counts[base] == 1 else f"{base or prefix}_{number}")
            for number, base in bases.items()}


def header(texts, prefix, source):
    lines = [f"// Generated from {source} by cmake/message_names.py: do not edit.",
             "// One constant per message number; the name is made from the text (the rule is in the",
             "// generator).",
             "#pragma once", "", "#include <stdint.h>", ""]
    for number, name in sorted(names(texts, prefix).items()):
        lines.append(f"inline constexpr int32_t {name} = {number};")
    lines.append("")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, prefix, output = sys.argv[1:]
    text = header(read_texts(source), prefix, os.path.basename(os.path.dirname(source)) + "/" +
                  os.path.basename(source))
    # Written only when it changes, so that a comment edited in the message file rebuilds nothing.
    if os.path.exists(output):
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(output + ".tmp", output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The C++ code blocks of the docs, as sources the tests compile.

    extract_code_blocks.py OUT_DIR DOC.md...

Every ```cpp block becomes OUT_DIR/<doc>_<n>.cpp. A block with a main() is a whole program and
is written as it stands (OUT_DIR/programs.txt lists them); any other block is a snippet: its
#include lines go to the top of the file, the rest into the body of a member function of a
QWidget (so `this` and an unqualified connect() mean what they mean in a widget's code).

A comment line right above a block gives what the block takes from the text around it:
    <!-- compile: #include <QStandardItemModel>; QTableView* view = nullptr; -->
Parts that start with # go to the top of the file, the others (each ends at its ;) before
the block in the function. <!-- compile: no --> leaves the block out. A file is written only
when its text changed, so a build recompiles only what changed.
"""
import os
import re
import sys

PRELUDE = """// Made by tests/docs/extract_code_blocks.py from {doc}, block {n} (line {line}).
#include <QtWidgets>
"""


def blocks(path):
    """(line, context, code) of every ```cpp block; context None means: left out."""
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```cpp":
            context = ""
            previous = lines[i - 1].strip() if i > 0 else ""
            m = re.fullmatch(r"<!--\s*compile:(.*)-->", previous)
            if m:
                context = m.group(1).strip()
            start = i + 1
            end = start
            while end < len(lines) and lines[end].strip() != "```":
                end += 1
            yield start, (None if context == "no" else context), lines[start:end]
            i = end
        i += 1


def source(doc, n, line, context, code):
    top, before = [], []
    for part in filter(None, (p.strip() for p in context.split(";"))):
        (top if part.startswith("#") else before).append(part if part.startswith("#") else part + ";")
    head = PRELUDE.format(doc=doc, n=n, line=line)
    if any(re.search(r"\bint\s+main\s*\(", c) for c in code):
        return head + "\n".join(top + code) + "\n", True
    includes = [c for c in code if c.lstrip().startswith("#include")]
    body = [c for c in code if not c.lstrip().startswith("#include")]
    text = head + "\n".join(top + includes) + "\n\n"
    text += "namespace {\nstruct DocsSnippet : QWidget {\n    void Run();\n};\n"
    text += "void DocsSnippet::Run() {\n"
    text += "".join("    " + b + "\n" for b in before)
    text += "\n".join("    " + c if c else "" for c in body) + "\n}\n} // namespace\n"
    return text, False


def write(path, text):
    if os.path.exists(path) and open(path, encoding="utf-8").read() == text:
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    out, docs = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    programs, snippets = [], []
    for doc in docs:
        name = os.path.splitext(os.path.basename(doc))[0]
        for n, (line, context, code) in enumerate(blocks(doc), 1):
            if context is None:
                continue
            text, program = source(os.path.basename(doc), n, line + 1, context, code)
            file = f"{name}_{n}.cpp"
            write(os.path.join(out, file), text)
            (programs if program else snippets).append(file)
    write(os.path.join(out, "programs.txt"), "\n".join(programs) + "\n")
    write(os.path.join(out, "snippets.txt"), "\n".join(snippets) + "\n")


if __name__ == "__main__":
    main()

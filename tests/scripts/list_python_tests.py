# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Prints the test methods of a unittest module file, one `Class.method` a
line, read from its source (nothing is imported, so this runs at configure
time without the build). A class's tests include those of the classes of the
same file it derives from."""

import ast
import sys


def main(path):
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def tests_of(cls, seen=()):
        names = [item.name for item in cls.body
                 if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test")]
        for base in cls.bases:
            if isinstance(base, ast.Name) and base.id in classes and base.id not in seen:
                names += [n for n in tests_of(classes[base.id], seen + (cls.name,)) if n not in names]
        return names

    found = 0
    for name, cls in classes.items():
        for test in tests_of(cls):
            print(f"{name}.{test}")
            found += 1
    if found == 0:
        sys.exit(f"{path}: no test methods found")


if __name__ == "__main__":
    main(sys.argv[1])

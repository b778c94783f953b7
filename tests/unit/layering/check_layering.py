#!/usr/bin/env python3
"""Checks the backend's layering against the module order of src/CMakeLists.txt.

The order is the list of add_subdirectory() calls there: each module may use itself and the
modules above it. Checked for every module folder src/<module>/:
  - every `#include "<folder>/..."` (or <...>) whose first folder is a folder of src/;
  - every target in its qv_module(... DEPS ...) and target_link_libraries() lists;
  - that every module it includes from is linked, directly or through the modules it links (a
    header-only use that links nothing hides the dependency from the build);
  - that no code outside a module includes its internal headers, src/<module>/detail/ (the tests
    of tests/ may).
Libraries of libs/ count as above every module, so any module may use them. Targets of outside
packages (names with "::", Threads, system libraries) are outside the order and not checked.
A folder of src/ that is no module (the launcher program's own sources, such as src/app) and a
target defined in src/CMakeLists.txt itself belong to the program, below every module.

Usage: check_layering.py [SOURCE_ROOT]   (default: the repository holding this script)
Prints one line per violation, `file:line: from -> to (what)`, and exits with 1 when there is any.
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp"}
PROGRAM = "the launcher program"

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">/]+)/')
DETAIL_INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">/]+)/detail/')
# Folders whose code may not include a module's internal headers (tests/ may).
OUTSIDE_FOLDERS = ("src", "tools", "bench", "apps")
SUBDIRECTORY = re.compile(r"^\s*add_subdirectory\(\s*([\w.-]+)\s*\)", re.MULTILINE)
# Keywords of target_link_libraries and qv_module that are not targets.
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "DEPS", "debug", "optimized", "general"}


def strip_comments(text):
    """The CMake text with comments blanked, line breaks kept (so positions keep their lines)."""
    out = []
    for line in text.split("\n"):
        quoted = False
        cut = len(line)
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            elif ch == "#" and not quoted:
                cut = i
                break
        out.append(line[:cut])
    return "\n".join(out)


def calls(text, command):
    """Yields (argument tokens with their 1-based lines) of every call of `command` in `text`."""
    for match in re.finditer(r"\b" + re.escape(command) + r"\s*\(", text, re.IGNORECASE):
        depth = 1
        pos = match.end()
        while pos < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[pos], 0)
            pos += 1
        body_start = match.end()
        body = text[body_start:pos - 1]
        tokens = []
        for token in re.finditer(r'"[^"]*"|[^\s()]+', body):
            line = text.count("\n", 0, body_start + token.start()) + 1
            tokens.append((token.group(0).strip('"'), line))
        yield tokens


def read_order(src):
    text = strip_comments((src / "CMakeLists.txt").read_text())
    return SUBDIRECTORY.findall(text)


def defined_targets(cmake_file):
    """Names of the targets that one CMakeLists.txt defines."""
    text = strip_comments(cmake_file.read_text())
    names = set()
    for command in ("qv_module", "add_library", "add_executable", "qv_unit_test"):
        for tokens in calls(text, command):
            if tokens:
                names.add(tokens[0][0])
    return names


class Layers:
    def __init__(self, root):
        self.root = root
        src = root / "src"
        self.order = read_order(src)
        self.rank = {module: i for i, module in enumerate(self.order)}
        self.src_folders = {p.name for p in src.iterdir() if p.is_dir()}
        self.target_owner = {}
        for module in self.order:
            cmake_file = src / module / "CMakeLists.txt"
            if cmake_file.exists():
                for name in defined_targets(cmake_file):
                    self.target_owner[name] = module
        for name in defined_targets(src / "CMakeLists.txt"):
            self.target_owner.setdefault(name, PROGRAM)
        self.library_targets = set()
        libs = root / "libs"
        if libs.is_dir():
            for cmake_file in sorted(libs.rglob("CMakeLists.txt")):
                self.library_targets |= defined_targets(cmake_file)

    def links(self, module):
        """(target, line) of everything the module's CMakeLists.txt links."""
        cmake_file = self.root / "src" / module / "CMakeLists.txt"
        if not cmake_file.exists():
            return []
        text = strip_comments(cmake_file.read_text())
        linked = []
        for tokens in calls(text, "qv_module"):
            # Only what follows DEPS is linked.
            names = [name for name, _ in tokens]
            if "DEPS" in names:
                linked += tokens[names.index("DEPS") + 1:]
        for tokens in calls(text, "target_link_libraries"):
            linked += tokens[1:]
        return [(name, line) for name, line in linked
                if name not in LINK_KEYWORDS and not name.startswith(("$<", "${"))]

    def linked_modules(self, module):
        """The modules that `module` links, directly or through them."""
        seen = set()
        pending = [module]
        while pending:
            for name, _ in self.links(pending.pop()):
                owner = self.target_owner.get(name)
                if owner in self.rank and owner not in seen:
                    seen.add(owner)
                    pending.append(owner)
        return seen

    def allowed(self, user, used):
        """Whether `user` may use `used` (a module of the order or PROGRAM)."""
        if used == PROGRAM:
            return False
        return self.rank[used] <= self.rank[user]

    def include_violations(self, module):
        folder = self.root / "src" / module
        linked = self.linked_modules(module)
        for path in sorted(folder.rglob("*")):
            if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                continue
            lines = path.read_text(errors="replace").split("\n")
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) not in self.src_folders:
                    continue
                first = match.group(1)
                used = first if first in self.rank else PROGRAM
                where = path.relative_to(self.root)
                if not self.allowed(module, used):
                    yield f"{where}:{number}: {module} -> {first} ({line.strip()})"
                elif used != module and used not in linked:
                    yield f"{where}:{number}: {module} -> {first} ({line.strip()}, not linked)"

    def detail_violations(self):
        """Includes of a module's detail/ headers from outside that module (tests excepted)."""
        for top in OUTSIDE_FOLDERS:
            folder = self.root / top
            if not folder.is_dir():
                continue
            for path in sorted(folder.rglob("*")):
                if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                    continue
                where = path.relative_to(self.root)
                parts = where.parts
                own = parts[1] if parts[0] == "src" and len(parts) > 2 else None
                lines = path.read_text(errors="replace").split("\n")
                for number, line in enumerate(lines, 1):
                    match = DETAIL_INCLUDE.match(line)
                    if match and match.group(1) in self.rank and match.group(1) != own:
                        user = own or top
                        yield (f"{where}:{number}: {user} -> {match.group(1)}/detail "
                               f"({line.strip()}, an internal header)")

    def link_violations(self, module):
        where = f"src/{module}/CMakeLists.txt"
        for name, line in self.links(module):
            if name in self.library_targets:
                continue
            owner = self.target_owner.get(name)
            if owner is None:
                continue  # an outside package or a system library
            if not self.allowed(module, owner):
                yield f"{where}:{line}: {module} -> {owner} (links {name})"

    def order_violations(self):
        src = self.root / "src"
        for module in self.order:
            if not (src / module).is_dir():
                yield f"src/CMakeLists.txt: the order names {module}, which has no folder"
        for folder in sorted(self.src_folders - set(self.order)):
            if (src / folder / "CMakeLists.txt").exists():
                yield f"src/{folder}/CMakeLists.txt: module {folder} is missing from the order"


def check(root):
    layers = Layers(root)
    violations = list(layers.order_violations())
    violations += layers.detail_violations()
    for module in layers.order:
        violations += layers.include_violations(module)
        violations += layers.link_violations(module)
    return layers, violations


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[3]
    layers, violations = check(root)
    for violation in violations:
        print(violation)
    if violations:
        print(f"layering: {len(violations)} violation(s); the module order of src/CMakeLists.txt "
              f"is {', '.join(layers.order)}")
        return 1
    print(f"layering: {len(layers.order)} modules follow their order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

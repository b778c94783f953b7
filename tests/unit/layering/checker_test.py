#!/usr/bin/env python3
"""The layering check against small source trees made for each case: what it reports, and what
it lets through (libraries of libs/, outside packages, modules above)."""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

CHECKER = Path(__file__).with_name("check_layering.py")

# base -> mid -> top; mid links base, top links mid; libs/core is a library above them all.
TREE = {
    "src/CMakeLists.txt": """\
        # Modules in dependency order.
        add_subdirectory(base)
        add_subdirectory(mid)
        add_subdirectory(top)
        add_library(qv_page STATIC page.cpp)
        """,
    "src/base/CMakeLists.txt": "qv_module(qv_base DEPS core fmt::fmt Threads::Threads)\n",
    "src/base/base.hpp": '#pragma once\n#include "nx/utf8.hpp"\n#include "base/other.hpp"\n',
    "src/mid/CMakeLists.txt": "qv_module(qv_mid DEPS qv_base  # the base\n          core)\n",
    "src/mid/mid.cpp": '#include "mid/mid.hpp"\n#include "base/base.hpp"\n',
    "src/top/CMakeLists.txt": "qv_module(qv_top DEPS qv_mid)\n"
                              "target_link_libraries(qv_top PRIVATE m)\n",
    "src/top/top.cpp": '#include "base/base.hpp"\n#include "mid/mid.hpp"\n',
    "src/app/run.cpp": '#include "top/top.hpp"\n',
    "libs/core/CMakeLists.txt": "add_library(core STATIC core.cpp)\n",
}

CASES = [
    # (name, files changed or added, expected report lines)
    ("a clean tree", {}, []),
    ("an include from a module below",
     {"src/base/base.cpp": '#include "base/base.hpp"\n\n#include "top/top.hpp"\n'},
     ['src/base/base.cpp:3: base -> top (#include "top/top.hpp")']),
    ("an angle include from a module below",
     {"src/mid/mid.hpp": "#pragma once\n#include <top/top.hpp>\n"},
     ["src/mid/mid.hpp:2: mid -> top (#include <top/top.hpp>)"]),
    ("a link to a module below",
     {"src/base/CMakeLists.txt": "qv_module(qv_base DEPS core\n          qv_mid)\n"},
     ["src/base/CMakeLists.txt:2: base -> mid (links qv_mid)"]),
    ("a link to a module below through target_link_libraries",
     {"src/mid/CMakeLists.txt": "qv_module(qv_mid DEPS qv_base)\n"
                                "target_link_libraries(qv_mid PUBLIC qv_top)\n"},
     ["src/mid/CMakeLists.txt:2: mid -> top (links qv_top)"]),
    ("an include of a module above that is not linked",
     {"src/mid/CMakeLists.txt": "qv_module(qv_mid DEPS core)\n"},
     ['src/mid/mid.cpp:2: mid -> base (#include "base/base.hpp", not linked)',
      # top reached base through mid only.
      'src/top/top.cpp:1: top -> base (#include "base/base.hpp", not linked)']),
    ("an internal header included from another module and from a tool",
     {"src/mid/detail/parse.hpp": "#pragma once\n",
      "src/mid/detail/parse.cpp": '#include "mid/detail/parse.hpp"\n',
      "src/top/top.hpp": '#include "mid/detail/parse.hpp"\n',
      "tools/dev/main.cpp": '#include "mid/mid.hpp"\n#include "mid/detail/parse.hpp"\n',
      "tests/unit/mid/parse_test.cpp": '#include "mid/detail/parse.hpp"\n'},
     ['src/top/top.hpp:1: top -> mid/detail (#include "mid/detail/parse.hpp", an internal header)',
      'tools/dev/main.cpp:2: tools -> mid/detail (#include "mid/detail/parse.hpp", an internal header)']),
    ("an include of the launcher program's own sources",
     {"src/top/top.hpp": '#include "app/run.hpp"\n'},
     ['src/top/top.hpp:1: top -> app (#include "app/run.hpp")']),
    ("a link to a target of the launcher program",
     {"src/top/CMakeLists.txt": "qv_module(qv_top DEPS qv_mid qv_page)\n"},
     ["src/top/CMakeLists.txt:1: top -> the launcher program (links qv_page)"]),
    ("a module folder missing from the order",
     {"src/extra/CMakeLists.txt": "qv_module(qv_extra)\n"},
     ["src/extra/CMakeLists.txt: module extra is missing from the order"]),
    ("a module that is only a comment away from linking below",
     {"src/base/CMakeLists.txt": "# qv_top would be upward\nqv_module(qv_base DEPS core)\n"},
     []),
]


def make_tree(root, changes):
    for relative, text in {**TREE, **changes}.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text))


def run_checker(root):
    return subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True,
                          text=True, check=False)


class LayeringCheck(unittest.TestCase):
    def test_cases(self):
        for name, changes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as temp:
                root = Path(temp)
                make_tree(root, changes)
                result = run_checker(root)
                lines = result.stdout.splitlines()
                self.assertEqual(lines[:-1], expected, result.stdout + result.stderr)
                self.assertEqual(result.returncode, 1 if expected else 0)
                summary = (f"layering: {len(expected)} violation(s)" if expected
                           else "layering: 3 modules follow their order")
                self.assertTrue(lines[-1].startswith(summary), lines[-1])


if __name__ == "__main__":
    unittest.main()

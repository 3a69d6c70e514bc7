#!/usr/bin/env python3
"""The README and doc/ against the programs: every directory of src/ has its place in the README's Layout, and
every option the documents use (on command lines, in the text and in the zorvane.conf lines their commands write)
is one the programs' help texts list, one the README names as read without a help entry, a test program's own
(named in the Layout), or one the README says does not exist; the options named as read without a help entry
indeed have none, and every option the sources read has a help entry, is named there, or is read only to be refused
as unsupported."""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import run_daemon
from test_framework.documents import REPOSITORY, read_document, shell_blocks

PROGRAMS = {}  # set from the command line: zorvaned, zorvane-cli, zorvane-tx
# An option as the documents write it: "-name", "-name=<value>", not a hyphen inside a word or a path, nor a
# program's one-letter flag ("grep -q").
OPTION = re.compile(r"(?<![\w/.-])(-[a-z][a-z0-9]+(?:-[a-z0-9]+)*)(?![\w/])")
# A line of a configuration file that a document's command writes ("name=value" inside a here-document).
CONF_BLOCK = re.compile(r"zorvane\.conf <<(\w+)\n(.*?)^\1$", re.S | re.M)
CONF_LINE = re.compile(r"^([a-z][a-z0-9]*)=", re.M)
NO_HELP_ENTRY = "These options are read at start-up without a help entry:"
# Where the sources read an option by its name.
READ_OPTION = re.compile(r'\b(?:GetArg(?:String|Bool|Int64|IntClamped|Values)?|IsArgSet|SoftSetArg|SoftSetBoolArg|'
                         r'ReadPortOption)\("(-[a-z0-9]+)"')
# zorvane-qt's own help entries, and the texts that refuse or warn about an option no longer supported.
QT_HELP_ENTRY = re.compile(r'FormatHelpOption\("(-[a-z0-9]+)')
UNSUPPORTED = re.compile(r'Unsupported argument (-[a-z0-9]+)|\((-[a-z0-9]+)\) is no longer supported')


def help_entries(program, *args):
    """The options a program's help lists, without their values ("-datadir", "-rpcport", ...)."""
    result = run_daemon(program, list(args))
    return {re.match(r"-[\w-]+", line.strip()).group(0)
            for line in result.stdout.splitlines() if re.match(r"^  -[a-z]", line)}


def paragraph_after(text, start):
    """The rest of the paragraph (up to the next blank line) from start, however its lines are wrapped."""
    found = re.search(r"\s+".join(map(re.escape, start.split())), text)
    if not found:
        raise AssertionError("%r is not in the document" % start)
    end = text.find("\n\n", found.start())
    return text[found.start():] if end < 0 else text[found.start():end]


def documents():
    names = ["README.md"] + ["doc/" + name for name in sorted(os.listdir(os.path.join(REPOSITORY, "doc")))
                             if name.endswith(".md")]
    return {name: read_document(name) for name in names}


class DocumentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.readme = read_document("README.md")
        # "-help" asks for the help, which lists itself as "-?".
        cls.helped = ({"-help"} | help_entries(PROGRAMS["zorvaned"], "-help", "-help-debug") |
                      help_entries(PROGRAMS["zorvane-cli"], "-?") | help_entries(PROGRAMS["zorvane-tx"], "-?"))
        cls.without_help = set(OPTION.findall(paragraph_after(cls.readme, NO_HELP_ENTRY)))
        layout = cls.readme[cls.readme.index("## Layout"):cls.readme.index("\n## ", cls.readme.index("## Layout") + 1)]
        cls.layout = layout
        cls.test_programs = set(OPTION.findall(paragraph_after(layout, "- `test/unit/<dir>/`")))
        does_not = cls.readme[cls.readme.index("## What it does not do"):]
        cls.missing = set(OPTION.findall(does_not))

    def test_every_source_directory_has_its_place_in_the_layout(self):
        source = os.path.join(REPOSITORY, "src")
        for name in sorted(os.listdir(source)):
            if os.path.isdir(os.path.join(source, name)):
                with self.subTest(directory=name):
                    self.assertIn("`%s/`" % name, self.layout)

    def test_every_option_the_documents_use_is_known(self):
        self.assertIn("-sporkkey", self.without_help)
        self.assertIn("-testcollaterals", self.test_programs)
        known = self.helped | self.without_help | self.test_programs | self.missing
        for name, text in documents().items():
            used = set(OPTION.findall(text))
            for block in shell_blocks(text):
                for _, conf in CONF_BLOCK.findall(block):
                    used |= {"-" + option for option in CONF_LINE.findall(conf)}
            unknown = sorted(used - known)
            self.assertEqual(unknown, [], "%s uses options the programs do not know of" % name)

    def test_the_options_named_without_a_help_entry_have_none(self):
        self.assertGreater(len(self.without_help), 3)
        for option in sorted(self.without_help):
            with self.subTest(option=option):
                self.assertNotIn(option, self.helped)

    def test_every_option_the_sources_read_is_documented(self):
        sources = {}
        for directory, _, files in os.walk(os.path.join(REPOSITORY, "src")):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(directory, name), encoding="utf-8") as f:
                        sources[os.path.join(directory, name)] = f.read()
        text = "\n".join(sources.values())
        read = set(READ_OPTION.findall(text))
        self.assertIn("-windowtitle", read)
        qt_help = set(QT_HELP_ENTRY.findall(text))
        unsupported = {a or b for a, b in UNSUPPORTED.findall(text)}
        undocumented = sorted(read - self.helped - qt_help - self.without_help - unsupported - {"-h"})
        self.assertEqual(undocumented, [], "options read without a help entry that the README does not name")

    def test_help_is_what_it_says(self):
        result = run_daemon(PROGRAMS["zorvaned"], ["-help"])
        self.assertEqual(result.returncode, 0)
        self.assertIn("\nUsage:\n", result.stdout)

    def test_what_does_not_exist_is_in_no_help(self):
        self.assertEqual(self.missing, {"-daemon", "-pid"})
        self.assertFalse(self.missing & self.helped)


def main():
    for name in ("zorvaned", "zorvane-cli", "zorvane-tx"):
        PROGRAMS[name] = sys.argv.pop(1)
    unittest.main()


if __name__ == "__main__":
    main()

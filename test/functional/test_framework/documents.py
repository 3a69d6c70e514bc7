"""Commands as the project's documents write them, for the tests that run them: the README and the documents
of doc/, their fenced "sh" blocks, a stand-in for the repository's root in which the programs the commands name
lie where scripts/build puts them, and the processes a run left behind there."""

import os
import re
import tempfile

from .util import kill_processes, processes_with_argument

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SHELL_BLOCK = re.compile(r"^```sh\n(.*?)^```$", re.S | re.M)


def read_document(relative_path):
    """The text of a file of the repository, such as "README.md" or "doc/masternode_network.md"."""
    with open(os.path.join(REPOSITORY, relative_path), encoding="utf-8") as f:
        return f.read()


def shell_blocks(text):
    """The fenced blocks of a Markdown text marked "sh", in order."""
    return SHELL_BLOCK.findall(text)


def repository_stand_in(programs):
    """A new temporary directory that stands in for the repository's root: `programs` maps each path a command
    names ("build/src/zorvane-qt") to the program built for the test, linked there."""
    root = tempfile.mkdtemp(prefix="zorvane-doc-")
    for relative_path, program in programs.items():
        path = os.path.join(root, relative_path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(os.path.abspath(program), path)
    return root


def processes_under(root):
    """The ids of the processes whose command line names a path under root."""
    return processes_with_argument(lambda argument: root.encode() in argument)


def kill_processes_under(root):
    kill_processes(processes_under(root))

"""The entry of the GUI tests: the script runs itself again under xvfb-run on a 1280x1024 screen whose
frame buffer is kept in a temporary directory (ZORVANE_GUI_FBDIR), with Qt on the X11 platform; inside,
it runs the test case. Without xvfb-run or xdotool it ends with the skip status 77."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIP_STATUS = 77


def run_gui_tests(n_args):
    """sys.argv[1:n_args + 1] are the script's own arguments; the rest go to unittest. Does not return."""
    if "ZORVANE_GUI_FBDIR" not in os.environ:
        missing = [tool for tool in ("xvfb-run", "xdotool") if shutil.which(tool) is None]
        if missing:
            print("SKIP: %s not installed (scripts/install-deps installs them)" % " and ".join(missing))
            sys.exit(SKIP_STATUS)
        fbdir = tempfile.mkdtemp(prefix="zorvane-qt-fb-")
        try:
            env = dict(os.environ, ZORVANE_GUI_FBDIR=fbdir, QT_QPA_PLATFORM="xcb")
            status = subprocess.call(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -fbdir " + fbdir,
                                      sys.executable] + sys.argv, env=env)
        finally:
            shutil.rmtree(fbdir, ignore_errors=True)
        sys.exit(status)
    unittest.main(argv=[sys.argv[0]] + sys.argv[n_args + 1:])

"""Prints where packages go below an install prefix, relative to it: the interpreter's own
folder when it lies under the prefix (Debian's lib/python3.X/dist-packages below /usr/local),
else the layout a virtual environment at that prefix imports from (lib/python3.X/site-packages).

    python3 site_packages.py PREFIX
"""

import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
own = sysconfig.get_path("platlib")
if os.path.commonpath([prefix, own]) == prefix:
    folder = own
else:
    scheme = "venv" if "venv" in sysconfig.get_scheme_names() else "posix_prefix"
    folder = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
print(os.path.relpath(folder, prefix))

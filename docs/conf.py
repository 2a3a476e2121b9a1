# Sphinx configuration of the user guide and the Python API reference. The pages are MyST
# Markdown; the reference imports the zynaxpy package built by the release preset
# (build/python), or the one on PYTHONPATH when that is set.
import os
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent.parent
if "PYTHONPATH" not in os.environ:
    sys.path.insert(0, str(root / "build" / "python"))

project = "zyn-blas-axpy"
author = "the zyn-blas-axpy developers"
copyright = "the zyn-blas-axpy developers"

extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build"]

# Anchors for headings down to ###, so that a page can link to page.md#a-heading.
myst_heading_anchors = 3
myst_enable_extensions = ["colon_fence", "deflist"]

# The extension's functions carry their signatures in the first line of their docstrings.
autodoc_docstring_signature = True
autodoc_member_order = "bysource"

html_theme = "alabaster"
html_title = "zyn-blas-axpy"


def keep_as_written(app, what, name, obj, options, lines):
    """Shows a docstring as help() does: its text is plain, laid out by hand, not reST.

    A module's data (a str, an int) has no docstring of its own, only its type's: that is
    dropped, and the page says what the value is.
    """
    if what == "data":
        lines[:] = []
    elif lines:
        lines[:] = ["::", ""] + ["   " + line for line in lines] + [""]


def setup(app):
    app.connect("autodoc-process-docstring", keep_as_written)

"""Pieces the benchmark scripts beside this file share."""

import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def log(message):
    print(message, file=sys.stderr, flush=True)


def build_cli():
    """Installs what the build needs and builds the release morvalin-cli."""
    subprocess.run([str(ROOT / "scripts/setup")], check=True)
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target", "morvalin-cli"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return ROOT / "build/release/bin/morvalin-cli"


def find_textures(root):
    """The *.dds files of a tree, folders beginning with "." passed over."""
    found = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        found += [os.path.join(folder, n) for n in names if n.lower().endswith(".dds")]
    return found


def list_file_lines(path):
    """The lines of a list file morvalin-cli wrote (CR LF after each)."""
    text = Path(path).read_bytes().decode("utf-8", "surrogateescape")
    return set(text.split("\r\n")) - {""}


def quote(path):
    return "'" + str(path).replace("'", "'\\''") + "'"

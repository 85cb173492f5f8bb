"""Runs every benchmark script of this folder (bench_*.py) in name order."""
import os
import runpy
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
for name in sorted(os.listdir(here)):
    if name.startswith("bench_") and name.endswith(".py"):
        print("==", name[len("bench_"):-3])
        sys.stdout.flush()
        runpy.run_path(os.path.join(here, name), run_name="__main__")

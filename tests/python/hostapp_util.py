"""Helpers of the reference host's tests: a script of the host run in a Python of
its own, since the host starts and stops SDL."""
import json
import os
import subprocess
import sys

from conftest import MODULES, STANDIN


def run_script(script, args, state, app_dir, timeout=120):
    """Runs `script` with `args` headless on the dummy video driver, on the host root
    `state` and the application folder `app_dir`; gives the finished process and the
    JSON of the last line it prints."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(PYTHONPATH=os.pathsep.join([MODULES, STANDIN]), SDL_VIDEODRIVER="dummy",
               QUILLBOX_ROOT=str(state), QUILLBOX_APP_DIR=str(app_dir))
    proc = subprocess.run([sys.executable, "-c", script] + [str(a) for a in args],
                          env=env, capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    return proc, json.loads(proc.stdout.strip().splitlines()[-1])

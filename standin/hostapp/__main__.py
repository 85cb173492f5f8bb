"""python3 -m hostapp --root DIR [--library DIR] [--tour NAME] [--shots DIR]
                   [--report FILE] [--track-resources] [--prepare]

Starts the reader on the library under DIR (DIR/Library unless --library says
otherwise), with the application folder DIR/System and the settings and caches
under DIR. With a display (X11 or Wayland) the window opens and the reader is
used with a controller or the keyboard; without one, or with --tour, a scripted
tour runs and writes a screenshot of every step. A tour keeps its settings,
saves and caches in DIR/.tour, made fresh when the tour begins anew, and leaves
the ones under DIR alone."""
import argparse
import json
import os
import shutil
import sys

TOUR_STATE = ".tour"


def _args(argv):
    p = argparse.ArgumentParser(prog="python3 -m hostapp", description=__doc__.split("\n\n")[1])
    p.add_argument("--root", required=True, help="settings, caches and the sample library")
    p.add_argument("--library", help="the library folder (default ROOT/Library)")
    p.add_argument("--prepare", action="store_true", help="make the sample library first when missing")
    p.add_argument("--tour", help="run a scripted tour: demo, reopen or window")
    p.add_argument("--shots", help="folder for the tour's screenshots (default ROOT/screenshots)")
    p.add_argument("--report", help="write what the run did as JSON to this file")
    p.add_argument("--track-resources", action="store_true",
                   help="count textures and surfaces; any left alive at exit fails the run")
    return p.parse_args(argv)


def _not_a_folder(path):
    """True when `path` is a file, or lies under one, so no folder can be made there."""
    while not os.path.lexists(path):
        parent = os.path.dirname(path)
        if parent == path:
            return False
        path = parent
    return not os.path.isdir(path)


def main(argv=None):
    args = _args(sys.argv[1:] if argv is None else argv)
    root = os.path.abspath(args.root)
    app_dir = os.path.join(root, "System")
    library = os.path.abspath(args.library or os.path.join(root, "Library"))
    has_display = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    tour_name = args.tour or (None if has_display else "demo")
    # What can be told wrong from the arguments is told before anything is made.
    if _not_a_folder(root):
        print("root %s is not a folder" % root, file=sys.stderr)
        return 1
    from hostapp import tour
    if tour_name is not None and tour_name not in tour.TOURS:
        print("no tour called %r (%s)" % (tour_name, ", ".join(sorted(tour.TOURS))), file=sys.stderr)
        return 2
    made_by_prepare = args.prepare and library == os.path.join(root, "Library")
    if not os.path.isdir(library) and not made_by_prepare:
        print("no library at %s (run with --prepare)" % library, file=sys.stderr)
        return 1
    state = root if tour_name is None else os.path.join(root, TOUR_STATE)
    # The host modules read their paths when first imported.
    os.environ["QUILLBOX_ROOT"] = state
    os.environ["QUILLBOX_APP_DIR"] = app_dir
    if not has_display:
        os.environ["SDL_VIDEODRIVER"] = "dummy"
    elif os.environ.get("SDL_VIDEODRIVER") == "dummy" and not args.tour:
        del os.environ["SDL_VIDEODRIVER"]
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

    from hostapp import sample
    if args.prepare:
        try:
            sample.prepare(root)
        except sample.SampleError as e:
            print("sample library: %s" % e, file=sys.stderr)
            return 1
    if not os.path.isdir(library):
        print("no library at %s (run with --prepare)" % library, file=sys.stderr)
        return 1
    if tour_name is not None:
        try:
            if tour_name not in tour.CONTINUED and os.path.lexists(state):
                shutil.rmtree(state)
            os.makedirs(state, exist_ok=True)
        except OSError as e:
            print("tour state %s: %s" % (state, e), file=sys.stderr)
            return 1
    try:
        placed = sample.ensure_fonts(app_dir)
    except (sample.SampleError, OSError) as e:
        print("no reading font, and none could be put in %s: %s" % (app_dir, e), file=sys.stderr)
    else:
        if placed:
            print("no reading font under %s: the DejaVu fonts are put in %s" % (root, placed))

    from hostapp import app as host, keyboard, ledger
    led = ledger.Ledger().install() if args.track_resources else None
    app = host.HostApp(library, hidden=not has_display, keyboard_pad=True if tour_name else None)
    report = {"library": library}
    trip = None
    try:
        try:
            app.start()
        except host.HostError as e:
            print("quillbox: %s" % e, file=sys.stderr)
            return 1
        report["video_driver"] = app.video_driver()
        if app.pad is not None:
            print(keyboard.mapping_text())
        if tour_name:
            shots = os.path.abspath(args.shots or os.path.join(root, "screenshots"))
            os.makedirs(shots, exist_ok=True)
            print("tour %s: screenshots in %s" % (tour_name, shots))
            trip = tour.Tour(app, shots, tour_name)
            app.on_frame = trip
        app.run()
    finally:
        app.shutdown()
        if trip is not None:
            report["tour"] = tour_name
            report["steps"] = trip.steps
        if led is not None:
            report["resources"] = led.report()
            led.uninstall()
        report["frames"], report["draws"] = app.frames, app.draws
        if args.report:
            with open(args.report, "w", encoding="utf-8") as f:
                json.dump(report, f, indent=1, ensure_ascii=False)
    status = 0
    if trip is not None:
        for step in trip.steps:
            print("  %s" % step["shot"])
        if trip.error is not None:
            print("tour %s stopped: %r" % (tour_name, trip.error), file=sys.stderr)
            status = 1
    if led is not None:
        res = report["resources"]
        if res["textures_alive"] or res["surfaces_alive"] or res["errors"]:
            print("resources left at exit: %s" % res, file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())

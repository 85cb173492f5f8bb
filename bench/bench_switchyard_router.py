"""Event-router figures: route_events beside a plain-Python transcription of the same
steps on the same context, the two timed interleaved in one process. The host's
operations are replaced on both sides by the same no-op recorders, so the figure is
the router's own. Frames: no events at all (the usual frame), and one d-pad press with
its release in a 200-entry library list."""
import os
import sys
import tempfile

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))

import sdl2  # noqa: E402

import constants  # noqa: E402
import context  # noqa: E402
import plain_steps as plain  # noqa: E402
import switchyard  # noqa: E402

C = constants


# --- the same steps in plain Python ----------------------------------------------------------

def _leave_book(ctx, state, g):
    if state in (C.STATE_READER, C.STATE_TOC, C.STATE_IMAGE_VIEW):
        g["save_current_reader_state"](ctx)
    elif state in (C.STATE_COMIC_READER, C.STATE_PAGE_SELECT):
        g["save_comic_progress"](ctx)
        g["close_comic"](ctx)


def _library_move(ctx, btn, n, sel_name, win_name):
    s = getattr(ctx, sel_name)
    if ctx.library_view_mode == "grid":
        if n > 0:
            if btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
                if s >= 4:
                    s -= 4
                else:
                    target = ((n - 1) // 4) * 4 + s % 4
                    s = target if target < n else n - 1
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                s = s + 4 if s + 4 < n else s % 4
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                s = n - 1 if s == 0 else s - 1
            else:
                s = 0 if s == n - 1 else s + 1
            setattr(ctx, sel_name, s)
            setattr(ctx, win_name, (s // 8) * 8)
    else:
        w = getattr(ctx, win_name)
        if btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
            if n > 0:
                if s == 0:
                    setattr(ctx, sel_name, n - 1)
                    setattr(ctx, win_name, max(0, n - 8))
                else:
                    setattr(ctx, sel_name, s - 1)
                    if s - 1 < w:
                        setattr(ctx, win_name, s - 1)
        elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            if n > 0:
                if s == n - 1:
                    setattr(ctx, sel_name, 0)
                    setattr(ctx, win_name, 0)
                else:
                    setattr(ctx, sel_name, s + 1)
                    if s + 1 >= w + 8:
                        setattr(ctx, win_name, s + 1 - 7)
        elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            setattr(ctx, sel_name, max(0, s - 8))
            setattr(ctx, win_name, max(0, w - 8))
        else:
            setattr(ctx, sel_name, max(0, min(s + 8, n - 1)))
            setattr(ctx, win_name, min(w + 8, max(0, n - 8)))
    ctx.needs_redraw = True


def _dpad_step(ctx, btn):
    if btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
        ctx.dpad_up_held = True
        ctx.dpad_timer = 1
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        ctx.dpad_down_held = True
        ctx.dpad_timer = 1
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        ctx.dpad_left_held = True
        ctx.dpad_horiz_timer = 1
    else:
        ctx.dpad_right_held = True
        ctx.dpad_horiz_timer = 1
    if ctx.state == C.STATE_BROWSE:
        _library_move(ctx, btn, len(ctx.get_list_items()), "sel_index", "scroll_y")
    elif ctx.state == C.STATE_FAVOURITES:
        _library_move(ctx, btn, len(ctx.fav_files), "fav_sel_idx", "fav_scroll_y")
    # (the flashcards, table of contents and page select moves follow here)


def _browse(ctx, btn, ticks, g):
    list_items = ctx.get_list_items()
    if btn == sdl2.SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        g["open_flashcards"](ctx, ticks)
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        g["open_favourites"](ctx, ticks)
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_Y:
        g["toggle"](ctx, list_items, ticks)
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_X:
        ctx.state = C.STATE_FORMAT_FILTER
        ctx.format_filter_sel_index = 0
        ctx.needs_redraw = True
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_BACK:
        ctx.state = C.STATE_ABOUT
        ctx.needs_redraw = True
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_A:
        g["view"](ctx)
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_B:
        g["open"](ctx, list_items, ticks)


def py_route_events(ctx, events, current_ticks, g):
    for event in events:
        if event.type == sdl2.SDL_QUIT:
            state = ctx.state
            if state == C.STATE_QUIT_CONFIRM:
                state = ctx.state_before_quit
            _leave_book(ctx, state, g)
            ctx.running = False
            return
        elif event.type == sdl2.SDL_KEYDOWN:
            if event.key.keysym.sym == sdl2.SDLK_ESCAPE:
                _leave_book(ctx, ctx.state, g)
                ctx.running = False
                return
        elif event.type == sdl2.SDL_CONTROLLERDEVICEADDED:
            g["added"](ctx, event)
        elif event.type == sdl2.SDL_CONTROLLERDEVICEREMOVED:
            g["removed"](ctx, event)
        elif event.type == sdl2.SDL_CONTROLLERAXISMOTION:
            g["axis"](ctx, event, current_ticks)
        elif event.type == sdl2.SDL_CONTROLLERBUTTONDOWN:
            btn = event.cbutton.button
            if ctx.flashcard_delete_confirm is not None:
                g["delete_confirm"](ctx, btn, current_ticks)
                continue
            if btn == sdl2.SDL_CONTROLLER_BUTTON_START:
                g["start"](ctx)
                continue
            if ctx.state == C.STATE_QUIT_CONFIRM:
                g["quit_confirm"](ctx, btn)
                continue
            if ctx.state == C.STATE_FORMAT_FILTER:
                g["format_filter"](ctx, btn)
                continue
            if ctx.state == C.STATE_ABOUT:
                g["about"](ctx, btn)
                continue
            if btn in (sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                       sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT, sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT):
                _dpad_step(ctx, btn)
            if ctx.state == C.STATE_BROWSE:
                _browse(ctx, btn, current_ticks, g)
            elif ctx.state == C.STATE_COMIC_READER:
                g["comic"](ctx, btn, current_ticks)
            # (the other screens of the chain follow here)
        elif event.type == sdl2.SDL_CONTROLLERBUTTONUP:
            btn = event.cbutton.button
            if btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
                ctx.dpad_up_held = False
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                ctx.dpad_down_held = False
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                ctx.dpad_left_held = False
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                ctx.dpad_right_held = False
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_X:
                ctx.comic_zoom_in_held = False
            elif btn == sdl2.SDL_CONTROLLER_BUTTON_A:
                ctx.comic_zoom_out_held = False


# --- the bench -----------------------------------------------------------------------------

def NoOp(result=None):
    """A stand-in that does nothing but answer `result`."""
    def recorder(*args):
        return result
    return recorder


def library_ctx(entries=200):
    ctx = context.Context(None)
    ctx.state = C.STATE_BROWSE
    items = [{"name": "book%03d.epub" % i, "is_dir": False} for i in range(entries)]
    ctx.get_list_items = NoOp(items)
    ctx.cover_manager = None  # not reached by these frames
    return ctx


def event(kind, btn=None):
    e = sdl2.SDL_Event()
    e.type = kind
    if btn is not None:
        e.cbutton.button = btn
    return e


def measure(sides, rounds=41, per_round=2000):
    """Median ns per frame of each side, the sides alternating round by round. A side
    is (function, ctx, events, g): each frame is one plain call of it."""
    loops = []
    for fn, ctx, events, g in sides.values():
        if g is None:
            def loop(n, fn=fn, ctx=ctx, events=events):
                for _ in range(n):
                    fn(ctx, events, 1)
        else:
            def loop(n, fn=fn, ctx=ctx, events=events, g=g):
                for _ in range(n):
                    fn(ctx, events, 1, g)
        loops.append(loop)
    return dict(zip(sides, plain.alternating(loops, rounds, per_round)))


def main():
    g = {name: NoOp() for name in (
        "save_current_reader_state", "save_comic_progress", "close_comic", "added", "removed", "axis",
        "delete_confirm", "start", "quit_confirm", "format_filter", "about", "comic", "open_flashcards",
        "open_favourites", "toggle", "view", "open")}
    ctx = library_ctx()
    native = switchyard.route_events
    empty = []
    dpad = [event(sdl2.SDL_CONTROLLERBUTTONDOWN, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            event(sdl2.SDL_CONTROLLERBUTTONUP, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN)]

    # Both sides make the same moves on the same context.
    check = library_ctx()
    for _ in range(205):
        native(ctx, dpad, 1)
        py_route_events(check, dpad, 1, g)
        assert (ctx.sel_index, ctx.scroll_y) == (check.sel_index, check.scroll_y)

    results = measure({
        "native, no events": (native, ctx, empty, None),
        "python, no events": (py_route_events, ctx, empty, g),
        "native, d-pad press and release": (native, ctx, dpad, None),
        "python, d-pad press and release": (py_route_events, ctx, dpad, g),
    })
    for frame in ("no events", "d-pad press and release"):
        n, p = results["native, " + frame], results["python, " + frame]
        print("route_events, %-26s native %7.0f ns   plain Python %7.0f ns   %5.2fx" % (frame + ":", n, p, p / n))
    sys.stdout.flush()


if __name__ == "__main__":
    main()

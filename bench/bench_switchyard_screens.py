"""Event router figures on the reading screens: one frame's event through
route_events, against a plain-Python transcription of the same router steps. On
both sides the engine operations are the same no-op recorders, so the figures are
the router's own work: a text reader page turn (RIGHTSHOULDER), a line step
(DPAD_DOWN, with its held flag and counter), a comic d-pad page turn in single-page
and in webtoon mode, and a trigger axis event below its threshold."""
import os
import sys
import tempfile
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(_HERE), "tests", "python"))

import sdl2  # noqa: E402

import constants as C  # noqa: E402
import context  # noqa: E402
import plain_steps as plain  # noqa: E402
import switchyard  # noqa: E402
from switchyard_util import press as button, trigger  # noqa: E402

calls = [0]


def recorder(ctx, a, b, c=None, pan_step=None):
    """Every engine operation these steps call, on both sides: it counts the call."""
    calls[0] += 1


ENGINE_OPS = ("handle_reader_direction", "jump_webtoon_page", "handle_comic_pan", "scroll_comic_webtoon",
              "adjust_comic_zoom")
handle_reader_direction = jump_webtoon_page = handle_comic_pan = recorder


# --- the plain-Python router: the same steps, in the same order ---------------------------

def py_route_events(ctx, events, current_ticks):
    for event in events:
        if event.type == sdl2.SDL_QUIT:
            return
        elif event.type == sdl2.SDL_KEYDOWN:
            if event.key.keysym.sym == sdl2.SDLK_ESCAPE:
                return
        elif event.type == sdl2.SDL_CONTROLLERDEVICEADDED:
            pass
        elif event.type == sdl2.SDL_CONTROLLERDEVICEREMOVED:
            pass
        elif event.type == sdl2.SDL_CONTROLLERAXISMOTION:
            py_axis(ctx, event, current_ticks)
        elif event.type == sdl2.SDL_CONTROLLERBUTTONDOWN:
            py_button_down(ctx, event, current_ticks)
        elif event.type == sdl2.SDL_CONTROLLERBUTTONUP:
            pass


def py_axis(ctx, event, current_ticks):
    axis = event.caxis.axis
    value = event.caxis.value
    if ctx.state == C.STATE_COMIC_READER:
        pass
    elif ctx.state == C.STATE_PAGE_SELECT:
        pass
    elif axis == sdl2.SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        if value > 16000:
            if not ctx.l2_pressed:
                ctx.l2_pressed = True
        elif value < 8000:
            ctx.l2_pressed = False
    elif axis == sdl2.SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        if value > 16000:
            if not ctx.r2_pressed:
                ctx.r2_pressed = True
        elif value < 8000:
            ctx.r2_pressed = False


def py_button_down(ctx, event, current_ticks):
    btn = event.cbutton.button
    if ctx.flashcard_delete_confirm is not None:
        return
    if btn == sdl2.SDL_CONTROLLER_BUTTON_START:
        return
    if ctx.state == C.STATE_QUIT_CONFIRM:
        return
    if ctx.state == C.STATE_FORMAT_FILTER:
        return
    if ctx.state == C.STATE_ABOUT:
        return
    if btn in (sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN,
               sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT, sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT):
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
            pass
        elif ctx.state == C.STATE_FAVOURITES:
            pass
        elif ctx.state == C.STATE_FLASHCARDS:
            pass
        elif ctx.state == C.STATE_TOC:
            pass
        elif ctx.state == C.STATE_PAGE_SELECT:
            pass
    if ctx.state == C.STATE_BROWSE:
        pass
    elif ctx.state == C.STATE_COMIC_READER:
        py_comic(ctx, btn, current_ticks)
    elif ctx.state == C.STATE_PAGE_SELECT:
        pass
    elif ctx.state == C.STATE_READER:
        py_reader(ctx, btn, current_ticks)


def py_reader(ctx, btn, current_ticks):
    if ctx.show_typography_popup:
        return
    if ctx.reader_cursor_mode:
        return
    if btn == sdl2.SDL_CONTROLLER_BUTTON_A or btn == sdl2.SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return
    if btn == sdl2.SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        handle_reader_direction(ctx, -1, 0)
        ctx.needs_redraw = True
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        handle_reader_direction(ctx, 1, 0)
        ctx.needs_redraw = True
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_BACK:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_B:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_X:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_Y:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
        handle_reader_direction(ctx, 0, -1)
        ctx.needs_redraw = True
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        handle_reader_direction(ctx, 0, 1)
        ctx.needs_redraw = True


def py_comic(ctx, btn, current_ticks):
    vw, vh = ctx.get_reader_view_size()
    if btn == sdl2.SDL_CONTROLLER_BUTTON_B:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_X:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_A:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_BACK:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_Y:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        pass
    elif btn == sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        pass
    elif btn in (sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT, sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                 sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN):
        if btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            p_dx, p_dy = -1, 0
        elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            p_dx, p_dy = 1, 0
        elif btn == sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP:
            p_dx, p_dy = 0, -1
        else:
            p_dx, p_dy = 0, 1
        log_dx, log_dy = ctx.rotate_reader_direction(p_dx, p_dy)
        if log_dx != 0:
            if ctx.comic_mode == 0:
                zoom = ctx.comic_zoom_level
                eff_zoom = zoom if zoom > 0 else 1.0
                scaled_w = round(vw * eff_zoom)
                if scaled_w <= vw + 5:
                    if log_dx < 0:
                        if ctx.current_page_idx > 0:
                            ctx.current_page_idx -= 1
                            ctx.comic_pan_y = 0
                            ctx.comic_pan_fy = 0.0
                            ctx.needs_redraw = True
                            ctx.last_comic_page_turn = current_ticks
                    elif ctx.book_pages and ctx.current_page_idx < len(ctx.book_pages) - 1:
                        ctx.current_page_idx += 1
                        ctx.comic_pan_y = 0
                        ctx.comic_pan_fy = 0.0
                        ctx.needs_redraw = True
                        ctx.last_comic_page_turn = current_ticks
                else:
                    handle_comic_pan(ctx, log_dx, 0, pan_step=25.0)
                    ctx.needs_redraw = True
            elif ctx.comic_zoom_level > 1.0:
                handle_comic_pan(ctx, log_dx, 0, pan_step=25.0)
                ctx.needs_redraw = True
            else:
                jump_webtoon_page(ctx, log_dx, vw, vh)
                ctx.last_comic_page_turn = current_ticks
                ctx.needs_redraw = True


# --- measuring ---------------------------------------------------------------------------

PAGES = list(range(300000))


def scene(state, **fields):
    ctx = context.Context(None)
    ctx.state = state
    ctx.book_pages = PAGES
    for k, v in fields.items():
        setattr(ctx, k, v)
    return ctx


def per_call_ns(routers, make, events, n=3000, rounds=40):
    """Best time of one call for each router, the rounds interleaved so that both
    meet the same machine load; the context is made afresh for every round."""
    best = [None] * len(routers)
    for _ in range(rounds):
        for k, route in enumerate(routers):
            ctx = make()
            t0 = time.perf_counter_ns()
            for _ in range(n):
                route(ctx, events, 1000)
            dt = (time.perf_counter_ns() - t0) / n
            best[k] = dt if best[k] is None or dt < best[k] else best[k]
    return best


# What both sides call outside the router (the host's methods and the recorder), made
# the same way from a plain loop: an estimate of the shared part of each figure.
def _shared_reader(ctx, events, ticks):
    recorder(ctx, 1, 0)


def _shared_comic(ctx, events, ticks):
    ctx.get_reader_view_size()
    ctx.rotate_reader_direction(1, 0)


def _shared_webtoon(ctx, events, ticks):
    vw, vh = ctx.get_reader_view_size()
    ctx.rotate_reader_direction(1, 0)
    recorder(ctx, 1, vw, vh)


def _shared_none(ctx, events, ticks):
    pass


CASES = [
    ("text reader page turn (RIGHTSHOULDER)", lambda: scene(C.STATE_READER),
     [button(sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)], _shared_reader),
    ("text reader line step (DPAD_DOWN)", lambda: scene(C.STATE_READER),
     [button(sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN)], _shared_reader),
    ("comic d-pad page turn, single page", lambda: scene(C.STATE_COMIC_READER, comic_mode=0),
     [button(sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT)], _shared_comic),
    ("comic d-pad page jump, webtoon", lambda: scene(C.STATE_COMIC_READER, comic_mode=1, comic_zoom_level=1.0),
     [button(sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT)], _shared_webtoon),
    ("trigger below its threshold (L2 at 5000)", lambda: scene(C.STATE_READER),
     [trigger(sdl2.SDL_CONTROLLER_AXIS_TRIGGERLEFT, 5000)], _shared_none),
]


def main():
    # The module's engine operations become the recorder for the run, and come back after.
    with plain.replaced((switchyard,), ENGINE_OPS, recorder):
        run()


def run():
    for label, make, events, shared in CASES:
        # Both routers must do the same thing to the context first.
        a, b = make(), make()
        calls[0] = 0
        switchyard.route_events(a, events, 1000)
        native_calls = calls[0]
        py_route_events(b, events, 1000)
        assert calls[0] == 2 * native_calls, label
        keys = set(vars(a)) | set(vars(b))
        differ = [k for k in keys if k not in ("cover_manager", "comic_thumb_manager", "_list_items")
                  and getattr(a, k, None) != getattr(b, k, None)]
        assert not differ, (label, differ)
        native, plain, common, empty = per_call_ns(
            [switchyard.route_events, py_route_events, shared, _shared_none], make, events)
        common -= empty
        print("%-42s native %7.0f ns  python %7.0f ns  %5.1fx   without the shared %4.0f ns: %5.1fx" % (
            label, native, plain, plain / native, common, (plain - common) / max(1.0, native - common)))


if __name__ == "__main__":
    main()

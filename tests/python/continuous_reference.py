"""A plain-Python transcription of process_continuous_inputs, step for step: the
benchmark's baseline and the tests' reference. The module globals it calls (engine
operations, host functions) are looked up here at each use, so a caller can rebind
them on this module as on switchyard."""
import sdl2

from constants import (FORMAT_CATEGORIES, STATE_BROWSE, STATE_COMIC_READER, STATE_FAVOURITES,  # noqa: F401
                       STATE_FLASHCARDS, STATE_FORMAT_FILTER, STATE_IMAGE_VIEW, STATE_PAGE_SELECT, STATE_READER,
                       STATE_TOC, THEMES)
from pagewright import handle_reader_direction, recalculate_layout  # noqa: F401
from panelworks import adjust_comic_zoom, handle_comic_pan, jump_webtoon_page, scroll_comic_webtoon  # noqa: F401
from storage import write_theme_idx  # noqa: F401
from ui_views import get_flashcard_modal_max_scroll  # noqa: F401


def process_continuous_inputs(ctx, current_ticks):
    def should_step_repeat(timer, page_step=False):
        if timer == 0:
            return True
        if timer <= 5:
            return False
        if page_step:
            return (timer - 5) % 2 == 0 if timer < 15 else True
        return (timer - 5) % 2 == 0 if timer < 11 else True

    def should_step_comic_page(timer, current_ticks):
        last_turn = getattr(ctx, "last_comic_page_turn", 0)
        if timer == 1:
            if current_ticks - last_turn >= 250:
                ctx.last_comic_page_turn = current_ticks
                return True
            return False
        if timer < 25:
            return False
        if (timer - 25) % 16 == 0 and current_ticks - last_turn >= 200:
            ctx.last_comic_page_turn = current_ticks
            return True
        return False

    lx = ly = rx = ry = 0
    axis_up = axis_down = axis_left = axis_right = False
    for c in ctx.controllers:
        clx = sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_LEFTX)
        cly = sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_LEFTY)
        crx = sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_RIGHTX)
        cry = sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_RIGHTY)
        if abs(clx) > abs(lx):
            lx = clx
        if abs(cly) > abs(ly):
            ly = cly
        if abs(crx) > abs(rx):
            rx = crx
        if abs(cry) > abs(ry):
            ry = cry
    ctx.left_axis_held = abs(lx) >= 10000 or abs(ly) >= 10000
    ctx.right_axis_held = abs(rx) >= 10000 or abs(ry) >= 10000

    # a: the latch
    if ctx.state == STATE_COMIC_READER:
        ax = ay = 0
    else:
        ax = lx if abs(lx) >= abs(rx) else rx
        ay = ly if abs(ly) >= abs(ry) else ry
    stick_dist = (ax * ax + ay * ay) ** 0.5
    if stick_dist < 4500:
        ctx.axis_dir_latch = None
    elif stick_dist >= 8000 and ctx.axis_dir_latch is None:
        if abs(ay) >= abs(ax):
            ctx.axis_dir_latch = "up" if ay < 0 else "down"
        else:
            ctx.axis_dir_latch = "left" if ax < 0 else "right"
    if ctx.axis_dir_latch == "up":
        if ay < -4000:
            axis_up = True
        elif abs(ax) > 14000 and abs(ax) > abs(ay) * 1.5:
            ctx.axis_dir_latch = "left" if ax < 0 else "right"
            if ax < 0:
                axis_left = True
            else:
                axis_right = True
    elif ctx.axis_dir_latch == "down":
        if ay > 4000:
            axis_down = True
        elif abs(ax) > 14000 and abs(ax) > abs(ay) * 1.5:
            ctx.axis_dir_latch = "left" if ax < 0 else "right"
            if ax < 0:
                axis_left = True
            else:
                axis_right = True
    elif ctx.axis_dir_latch == "left":
        if ax < -4000:
            axis_left = True
        elif abs(ay) > 14000 and abs(ay) > abs(ax) * 1.5:
            ctx.axis_dir_latch = "up" if ay < 0 else "down"
            if ay < 0:
                axis_up = True
            else:
                axis_down = True
    elif ctx.axis_dir_latch == "right":
        if ax > 4000:
            axis_right = True
        elif abs(ay) > 14000 and abs(ay) > abs(ax) * 1.5:
            ctx.axis_dir_latch = "up" if ay < 0 else "down"
            if ay < 0:
                axis_up = True
            else:
                axis_down = True

    # b: right-stick zoom
    if abs(rx) < 10000 and abs(ry) < 10000:
        ctx.last_zoom_ticks = 0
    elif ctx.state == STATE_COMIC_READER:
        vw, vh = ctx.get_reader_view_size()
        rot_rx, rot_ry = ctx.rotate_reader_direction(rx, ry)
        if abs(rot_ry) >= 12000 and abs(rot_ry) > abs(rot_rx):
            dt = 0.016
            last_ticks = getattr(ctx, "last_zoom_ticks", 0)
            if last_ticks > 0:
                elapsed_ms = current_ticks - last_ticks
                if 0 < elapsed_ms < 100:
                    dt = elapsed_ms / 1000.0
            ctx.last_zoom_ticks = current_ticks
            norm_y = min(1.0, max(0.0, (abs(rot_ry) - 12000) / 20767.0))
            curve_y = 0.35 * norm_y + 0.65 * (norm_y * norm_y)
            zoom_speed = 0.65 * curve_y
            cur_zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
            if rot_ry < 0:
                target_zoom = cur_zoom * (1.0 + zoom_speed * dt)
            else:
                target_zoom = cur_zoom / (1.0 + zoom_speed * dt)
                if target_zoom <= 1.001:
                    target_zoom = 1.0
            adjust_comic_zoom(ctx, target_zoom, vw, vh)
        else:
            ctx.last_zoom_ticks = 0

    # c: held zoom buttons
    if ctx.state == STATE_COMIC_READER:
        zoom_in = getattr(ctx, "comic_zoom_in_held", False)
        zoom_out = getattr(ctx, "comic_zoom_out_held", False)
        if not zoom_in and not zoom_out:
            ctx.last_btn_zoom_ticks = 0
        else:
            vw, vh = ctx.get_reader_view_size()
            start_time = ctx.comic_zoom_in_start if zoom_in else ctx.comic_zoom_out_start
            if current_ticks - start_time >= 180:
                dt = 0.016
                last_ticks = getattr(ctx, "last_btn_zoom_ticks", 0)
                if last_ticks > 0:
                    elapsed_ms = current_ticks - last_ticks
                    if 0 < elapsed_ms < 100:
                        dt = elapsed_ms / 1000.0
                ctx.last_btn_zoom_ticks = current_ticks
                zoom_speed = 0.65
                cur_zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
                if zoom_in:
                    target_zoom = cur_zoom * (1.0 + zoom_speed * dt)
                else:
                    target_zoom = cur_zoom / (1.0 + zoom_speed * dt)
                    if target_zoom <= 1.001:
                        target_zoom = 1.0
                adjust_comic_zoom(ctx, target_zoom, vw, vh)
            else:
                ctx.last_btn_zoom_ticks = current_ticks

    # d: comic pan and webtoon scroll
    if ctx.state == STATE_COMIC_READER:
        vw, vh = ctx.get_reader_view_size()
        eff_zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
        scaled_w = round(vw * eff_zoom)
        aspect = ctx.comic_img_h / ctx.comic_img_w if ctx.comic_img_w > 0 else 1.0
        scaled_h = round(scaled_w * aspect)
        rot_lx, rot_ly = ctx.rotate_reader_direction(lx, ly)
        if abs(rot_lx) < 10000 and abs(rot_ly) < 10000:
            ctx.left_axis_held = False
            ctx.last_pan_ticks = 0
        else:
            dt = 0.016
            if ctx.left_axis_held and ctx.last_pan_ticks > 0:
                elapsed_ms = current_ticks - ctx.last_pan_ticks
                if 0 < elapsed_ms < 100:
                    dt = elapsed_ms / 1000.0
            ctx.last_pan_ticks = current_ticks
            ctx.left_axis_held = True
            if ctx.comic_mode == 0:
                old_px, old_py = ctx.comic_pan_x, ctx.comic_pan_y
                if abs(rot_lx) >= 12000 and scaled_w > vw:
                    norm_x = min(1.0, max(0.0, (abs(rot_lx) - 12000) / 20767.0))
                    vel_x = 100.0 + 550.0 * (norm_x * norm_x)
                    pdx = 1.0 if rot_lx > 0 else -1.0
                    handle_comic_pan(ctx, pdx, 0, pan_step=min(25.0, vel_x * dt))
                if abs(rot_ly) >= 12000 and scaled_h > vh:
                    norm_y = min(1.0, max(0.0, (abs(rot_ly) - 12000) / 20767.0))
                    vel_y = 100.0 + 550.0 * (norm_y * norm_y)
                    pdy = 1.0 if rot_ly > 0 else -1.0
                    handle_comic_pan(ctx, 0, pdy, pan_step=min(25.0, vel_y * dt))
                if ctx.comic_pan_x != old_px or ctx.comic_pan_y != old_py:
                    ctx.needs_redraw = True
            else:
                if abs(rot_ly) >= 12000:
                    norm_y = min(1.0, max(0.0, (abs(rot_ly) - 12000) / 20767.0))
                    vel_y = 120.0 + 840.0 * (norm_y * norm_y)
                    pdy = 1.0 if rot_ly > 0 else -1.0
                    scroll_comic_webtoon(ctx, pdy * min(25.0, vel_y * dt), vw, vh)
                    ctx.needs_redraw = True
                if abs(rot_lx) >= 12000 and ctx.comic_zoom_level > 1.0 and scaled_w > vw:
                    norm_x = min(1.0, max(0.0, (abs(rot_lx) - 12000) / 20767.0))
                    vel_x = 100.0 + 550.0 * (norm_x * norm_x)
                    pdx = 1.0 if rot_lx > 0 else -1.0
                    handle_comic_pan(ctx, pdx, 0, pan_step=min(25.0, vel_x * dt))
                    ctx.needs_redraw = True

    # e, f: stick steps
    if not (axis_up or axis_down or axis_left or axis_right):
        ctx.reader_axis_step_count = 0
    else:
        if ctx.state == STATE_READER:
            step_cnt = getattr(ctx, "reader_axis_step_count", 0)
            if getattr(ctx, "show_typography_popup", False):
                axis_delay = 180 if step_cnt > 0 else 240
            else:
                axis_delay = 450 if step_cnt == 0 else (550 if step_cnt == 1 else 450)
        else:
            axis_delay = 300
        if current_ticks - ctx.last_axis_scroll > axis_delay:
            if ctx.state == STATE_READER:
                ctx.reader_axis_step_count = getattr(ctx, "reader_axis_step_count", 0) + 1
                if ctx.reader_cursor_mode:
                    _cursor_step(ctx, axis_up, axis_down, axis_left, axis_right)
                    ctx.needs_redraw = True
                    ctx.last_axis_scroll = current_ticks
                elif not ctx.show_typography_popup:
                    dx = dy = 0
                    if axis_up:
                        dy = -1
                    elif axis_down:
                        dy = 1
                    elif axis_left:
                        dx = -1
                    elif axis_right:
                        dx = 1
                    handle_reader_direction(ctx, dx, dy)
                    ctx.needs_redraw = True
                    ctx.last_axis_scroll = current_ticks
                else:
                    _popup_step(ctx, axis_up, axis_down, axis_left, axis_right)
                    ctx.last_axis_scroll = current_ticks
            elif ctx.state == STATE_IMAGE_VIEW:
                if ctx.image_zoom > 0:
                    if axis_up:
                        ctx.image_pan_y -= 15
                    elif axis_down:
                        ctx.image_pan_y += 15
                    elif axis_left:
                        ctx.image_pan_x -= 15
                    elif axis_right:
                        ctx.image_pan_x += 15
                    ctx.needs_redraw = True
                    ctx.last_axis_scroll = current_ticks

    # g: settle times
    if ctx.sel_index != ctx.prev_sel_index:
        ctx.prev_sel_index = ctx.sel_index
        ctx.sel_time = current_ticks
    if ctx.prev_flashcards_sel_idx != ctx.flashcards_sel_idx:
        ctx.flashcard_sel_time = current_ticks
        ctx.prev_flashcards_sel_idx = ctx.flashcards_sel_idx
    if ctx.prev_fav_sel_idx != ctx.fav_sel_idx:
        ctx.fav_sel_time = current_ticks
        ctx.prev_fav_sel_idx = ctx.fav_sel_idx

    # h: preamble
    is_up = is_down = is_left = is_right = False
    if ctx.state in (STATE_BROWSE, STATE_PAGE_SELECT, STATE_FAVOURITES, STATE_FLASHCARDS, STATE_TOC,
                     STATE_FORMAT_FILTER):
        is_up = ctx.dpad_up_held or axis_up
        is_down = ctx.dpad_down_held or axis_down
        is_left = ctx.dpad_left_held or axis_left
        is_right = ctx.dpad_right_held or axis_right

    def held_pass(first, second, timer_name, page_step, move_first, move_second):
        if first:
            if should_step_repeat(getattr(ctx, timer_name), page_step=page_step):
                move_first()
            setattr(ctx, timer_name, getattr(ctx, timer_name) + 1)
        elif second:
            if should_step_repeat(getattr(ctx, timer_name), page_step=page_step):
                move_second()
            setattr(ctx, timer_name, getattr(ctx, timer_name) + 1)
        else:
            setattr(ctx, timer_name, 0)

    # i: one screen
    if ctx.state == STATE_BROWSE:
        list_items = ctx.get_list_items()
        v = 8
        if ctx.library_view_mode == "grid":
            grid = _grid_moves(ctx, "sel_index", "scroll_y", lambda: len(list_items))
            held_pass(is_up, is_down, "dpad_timer", False, grid["up"], grid["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", False, grid["left"], grid["right"])
        else:
            lst = _list_moves(ctx, "sel_index", "scroll_y", lambda: len(list_items), v)
            held_pass(is_up, is_down, "dpad_timer", False, lst["up"], lst["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", True, lst["left"], lst["right"])
        new_page = ctx.sel_index // 8 if ctx.library_view_mode == "grid" else ctx.scroll_y // 8
        if new_page != getattr(ctx, "last_prewarm_page", -1) and ctx.dpad_timer <= 5 and ctx.dpad_horiz_timer <= 5:
            ctx.cover_manager.prewarm(list_items, ctx.current_path, sel_index=ctx.sel_index)
            ctx.last_prewarm_page = new_page
    elif ctx.state == STATE_FAVOURITES:
        if ctx.library_view_mode == "grid":
            grid = _grid_moves(ctx, "fav_sel_idx", "fav_scroll_y", lambda: len(ctx.fav_files))
            held_pass(is_up, is_down, "dpad_timer", False, grid["up"], grid["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", False, grid["left"], grid["right"])
        else:
            lst = _list_moves(ctx, "fav_sel_idx", "fav_scroll_y", lambda: len(ctx.fav_files), 8)
            held_pass(is_up, is_down, "dpad_timer", False, lst["up"], lst["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", True, lst["left"], lst["right"])
        new_fav_page = ctx.fav_sel_idx // 8 if ctx.library_view_mode == "grid" else ctx.fav_scroll_y // 8
        if (new_fav_page != getattr(ctx, "last_prewarm_fav_page", -1) and ctx.dpad_timer <= 5
                and ctx.dpad_horiz_timer <= 5):
            ctx.cover_manager.prewarm_paths(ctx.fav_files, sel_index=ctx.fav_sel_idx)
            ctx.last_prewarm_fav_page = new_fav_page
    elif ctx.state == STATE_FLASHCARDS:
        if ctx.flashcard_delete_confirm is not None:
            ctx.dpad_timer = 0
            ctx.dpad_horiz_timer = 0
        elif ctx.flashcard_modal_card is not None:
            max_s = get_flashcard_modal_max_scroll(ctx.flashcard_modal_card)

            def up():
                if ctx.flashcard_modal_scroll > 0:
                    ctx.flashcard_modal_scroll = max(0, ctx.flashcard_modal_scroll - 1)
                    ctx.needs_redraw = True

            def down():
                if ctx.flashcard_modal_scroll < max_s:
                    ctx.flashcard_modal_scroll = min(ctx.flashcard_modal_scroll + 1, max_s)
                    ctx.needs_redraw = True
            held_pass(is_up, is_down, "dpad_timer", False, up, down)
            ctx.dpad_horiz_timer = 0
        else:
            lst = _list_moves(ctx, "flashcards_sel_idx", "flashcards_scroll_y", lambda: len(ctx.flashcards_list), 4,
                              pages_need_items=True)
            held_pass(is_up, is_down, "dpad_timer", False, lst["up"], lst["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", False, lst["left"], lst["right"])
    elif ctx.state == STATE_TOC:
        if ctx.toc_tab == 0:
            lst = _list_moves(ctx, "toc_sel_index", "toc_scroll_y", lambda: len(ctx.chapter_offsets),
                              ctx.visible_items, pages_need_items=True, redraw_always=True)
            held_pass(is_up, is_down, "dpad_timer", False, lst["up"], lst["down"])
            held_pass(is_left, is_right, "dpad_horiz_timer", False, lst["left"], lst["right"])
        else:
            img_cols, total_imgs = 4, len(ctx.book_images)

            def img(f):
                def move():
                    if total_imgs > 0:
                        ctx.toc_img_sel_index = f(ctx.toc_img_sel_index)
                    ctx.needs_redraw = True
                return move
            held_pass(is_up, is_down, "dpad_timer", False,
                      img(lambda i: i - img_cols if i >= img_cols else 0),
                      img(lambda i: i + img_cols if i + img_cols < total_imgs else total_imgs - 1))
            held_pass(is_left, is_right, "dpad_horiz_timer", False, img(lambda i: max(0, i - 1)),
                      img(lambda i: min(i + 1, total_imgs - 1)))
    elif ctx.state == STATE_PAGE_SELECT:
        total_p = len(ctx.book_pages) if ctx.book_pages else 1

        def ps(f):
            def move():
                ctx.page_select_temp = f(ctx.page_select_temp)
                ctx.needs_redraw = True
            return move
        held_pass(is_up, is_down, "dpad_timer", False, ps(lambda p: max(0, p - 5)), ps(lambda p: min(p + 5, total_p - 1)))
        held_pass(is_left, is_right, "dpad_horiz_timer", False, ps(lambda p: max(0, p - 1)),
                  ps(lambda p: min(p + 1, total_p - 1)))
    elif ctx.state == STATE_FORMAT_FILTER:
        def ff(d):
            def move():
                ctx.format_filter_sel_index = (ctx.format_filter_sel_index + d) % len(FORMAT_CATEGORIES)
                ctx.needs_redraw = True
            return move
        held_pass(is_up, is_down, "dpad_timer", False, ff(-1), ff(1))
    elif ctx.state == STATE_COMIC_READER:
        vw, vh = ctx.get_reader_view_size()
        eff_zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
        scaled_w = round(vw * eff_zoom)
        aspect = ctx.comic_img_h / ctx.comic_img_w if ctx.comic_img_w > 0 else 1.0
        scaled_h = round(scaled_w * aspect)
        phys_dx = (-1 if ctx.dpad_left_held else 0) + (1 if ctx.dpad_right_held else 0)
        phys_dy = (-1 if ctx.dpad_up_held else 0) + (1 if ctx.dpad_down_held else 0)
        log_dx, log_dy = ctx.rotate_reader_direction(phys_dx, phys_dy)
        if ctx.comic_mode == 0:
            if log_dy != 0:
                if scaled_h > vh:
                    old_py = ctx.comic_pan_y
                    handle_comic_pan(ctx, 0, log_dy, pan_step=16.0)
                    if ctx.comic_pan_y != old_py:
                        ctx.needs_redraw = True
                ctx.dpad_timer += 1
            else:
                ctx.dpad_timer = 0
            if log_dx != 0:
                if scaled_w > vw + 5:
                    old_px = ctx.comic_pan_x
                    handle_comic_pan(ctx, log_dx, 0, pan_step=16.0)
                    if ctx.comic_pan_x != old_px:
                        ctx.needs_redraw = True
                elif should_step_comic_page(ctx.dpad_horiz_timer, current_ticks):
                    changed = False
                    if log_dx < 0 and ctx.current_page_idx > 0:
                        ctx.current_page_idx -= 1
                        changed = True
                    if log_dx > 0 and ctx.book_pages and ctx.current_page_idx < len(ctx.book_pages) - 1:
                        ctx.current_page_idx += 1
                        changed = True
                    if changed:
                        ctx.comic_pan_y = 0
                        ctx.comic_pan_fy = 0.0
                        ctx.needs_redraw = True
                ctx.dpad_horiz_timer += 1
            else:
                ctx.dpad_horiz_timer = 0
        else:
            if log_dy != 0:
                scroll_comic_webtoon(ctx, log_dy * 16.0, vw, vh)
                ctx.needs_redraw = True
                ctx.dpad_timer += 1
            else:
                ctx.dpad_timer = 0
            if log_dx != 0:
                if ctx.comic_zoom_level > 1.0 and scaled_w > vw:
                    handle_comic_pan(ctx, log_dx, 0, pan_step=16.0)
                    ctx.needs_redraw = True
                elif should_step_comic_page(ctx.dpad_horiz_timer, current_ticks):
                    jump_webtoon_page(ctx, log_dx, vw, vh)
                    ctx.needs_redraw = True
                ctx.dpad_horiz_timer += 1
            else:
                ctx.dpad_horiz_timer = 0


def _grid_moves(ctx, sel, scroll, count):
    def page():
        setattr(ctx, scroll, (getattr(ctx, sel) // 8) * 8)

    def up():
        n = count()
        if n > 0:
            s = getattr(ctx, sel)
            if s >= 4:
                setattr(ctx, sel, s - 4)
            else:
                last_row_start = ((n - 1) // 4) * 4
                target = last_row_start + (s % 4)
                setattr(ctx, sel, target if target < n else n - 1)
            page()
        ctx.needs_redraw = True

    def down():
        n = count()
        if n > 0:
            s = getattr(ctx, sel)
            setattr(ctx, sel, s + 4 if s + 4 < n else s % 4)
            page()
        ctx.needs_redraw = True

    def left():
        n = count()
        if n > 0:
            s = getattr(ctx, sel)
            setattr(ctx, sel, n - 1 if s == 0 else s - 1)
            page()
        ctx.needs_redraw = True

    def right():
        n = count()
        if n > 0:
            s = getattr(ctx, sel)
            setattr(ctx, sel, 0 if s == n - 1 else s + 1)
            page()
        ctx.needs_redraw = True
    return {"up": up, "down": down, "left": left, "right": right}


def _list_moves(ctx, sel, scroll, count, v, pages_need_items=False, redraw_always=False):
    def up():
        n = count()
        if n > 0:
            if getattr(ctx, sel) == 0:
                setattr(ctx, sel, n - 1)
                setattr(ctx, scroll, max(0, n - v))
            else:
                setattr(ctx, sel, getattr(ctx, sel) - 1)
                if getattr(ctx, sel) < getattr(ctx, scroll):
                    setattr(ctx, scroll, getattr(ctx, sel))
        ctx.needs_redraw = True

    def down():
        n = count()
        if n > 0:
            if getattr(ctx, sel) == n - 1:
                setattr(ctx, sel, 0)
                setattr(ctx, scroll, 0)
            else:
                setattr(ctx, sel, getattr(ctx, sel) + 1)
                if getattr(ctx, sel) >= getattr(ctx, scroll) + v:
                    setattr(ctx, scroll, getattr(ctx, sel) - v + 1)
        ctx.needs_redraw = True

    def left():
        if pages_need_items and count() == 0:
            if redraw_always:
                ctx.needs_redraw = True
            return
        setattr(ctx, sel, max(0, getattr(ctx, sel) - v))
        setattr(ctx, scroll, max(0, getattr(ctx, scroll) - v))
        ctx.needs_redraw = True

    def right():
        n = count()
        if pages_need_items and n == 0:
            if redraw_always:
                ctx.needs_redraw = True
            return
        setattr(ctx, sel, max(0, min(n - 1, getattr(ctx, sel) + v)))
        setattr(ctx, scroll, min(max(0, n - v), getattr(ctx, scroll) + v))
        ctx.needs_redraw = True
    return {"up": up, "down": down, "left": left, "right": right}


def _cursor_step(ctx, up, down, left, right):
    def words(i):
        return ctx.get_line_words(i)

    def follow_down():
        page_items = ctx.page_items_drawn if ctx.page_items_drawn > 0 else ctx.lines_per_page
        if ctx.cursor_line >= ctx.reader_scroll_y + page_items:
            ctx.reader_scroll_y = max(0, ctx.cursor_line - page_items + 1)

    if up:
        prev_l = ctx.cursor_line - 1
        while prev_l >= 0 and not words(prev_l):
            prev_l -= 1
        if prev_l >= 0:
            ctx.cursor_line = prev_l
            w_cnt = len(words(ctx.cursor_line))
            ctx.cursor_word_idx = min(ctx.cursor_word_idx, max(0, w_cnt - 1))
            if ctx.cursor_line < ctx.reader_scroll_y:
                ctx.reader_scroll_y = ctx.cursor_line
    elif down:
        next_l = ctx.cursor_line + 1
        while next_l < len(ctx.reader_lines) and not words(next_l):
            next_l += 1
        if next_l < len(ctx.reader_lines):
            ctx.cursor_line = next_l
            w_cnt = len(words(ctx.cursor_line))
            ctx.cursor_word_idx = min(ctx.cursor_word_idx, max(0, w_cnt - 1))
            follow_down()
    elif left:
        if ctx.cursor_word_idx > 0:
            ctx.cursor_word_idx -= 1
        else:
            prev_l = ctx.cursor_line - 1
            while prev_l >= 0 and not words(prev_l):
                prev_l -= 1
            if prev_l >= 0:
                ctx.cursor_line = prev_l
                w_cnt = len(words(ctx.cursor_line))
                ctx.cursor_word_idx = max(0, w_cnt - 1)
                if ctx.cursor_line < ctx.reader_scroll_y:
                    ctx.reader_scroll_y = ctx.cursor_line
    elif right:
        c_words = words(ctx.cursor_line)
        if ctx.cursor_word_idx < len(c_words) - 1:
            ctx.cursor_word_idx += 1
        else:
            next_l = ctx.cursor_line + 1
            while next_l < len(ctx.reader_lines) and not words(next_l):
                next_l += 1
            if next_l < len(ctx.reader_lines):
                ctx.cursor_line = next_l
                ctx.cursor_word_idx = 0
                follow_down()


def _popup_step(ctx, up, down, left, right):
    if up:
        ctx.typography_sel_idx = (ctx.typography_sel_idx - 1) % 7
        ctx.needs_redraw = True
    elif down:
        ctx.typography_sel_idx = (ctx.typography_sel_idx + 1) % 7
        ctx.needs_redraw = True
    elif left or right:
        delta = -1 if left else 1
        if ctx.typography_sel_idx == 0:
            ctx.current_font_size = max(18, min(60, ctx.current_font_size + 2 * delta))
            recalculate_layout(ctx, only_metrics=False)
        elif ctx.typography_sel_idx == 1:
            ctx.line_spacing_mult = max(1.0, min(2.2, round(ctx.line_spacing_mult + 0.05 * delta, 2)))
            recalculate_layout(ctx, only_metrics=True)
        elif ctx.typography_sel_idx == 2:
            ctx.paragraph_spacing_mult = max(1.0, min(3.0, round(getattr(ctx, "paragraph_spacing_mult", 1.0)
                                                               + 0.5 * delta, 1)))
            recalculate_layout(ctx, only_metrics=True)
        elif ctx.typography_sel_idx == 3:
            ctx.word_spacing_mult = max(0.8, min(2.5, round(ctx.word_spacing_mult + 0.1 * delta, 1)))
            recalculate_layout(ctx, only_metrics=False)
        elif ctx.typography_sel_idx == 4:
            ctx.margin_side = max(10, min(60, ctx.margin_side + 5 * delta))
            recalculate_layout(ctx, only_metrics=False)
        elif ctx.typography_sel_idx == 5:
            ctx.text_justify = not getattr(ctx, "text_justify", True)
        elif ctx.typography_sel_idx == 6:
            ctx.theme_idx = (ctx.theme_idx + delta) % len(THEMES)
            write_theme_idx(ctx.theme_idx)
        ctx.needs_redraw = True

"""A keyboard for a desktop without a game controller: the host attaches an SDL
virtual game controller and turns key presses into its buttons, sticks and
triggers, so the router sees the same controller events a handheld sends.

Each press and each release of a button or trigger key becomes that button's
down or up event (a trigger's axis motion) at once, in the order the keys came,
so a tap shorter than a frame still counts; SDL's own button and trigger events
of the virtual device, which sample its state once a frame, are left out. The
sticks are read by polling, so their keys only set the device's axes."""
import ctypes

import sdl2

# (key names, SDL button or axis). The console's face labels are not SDL's: its "A"
# is SDL's B, its "B" SDL's A, as the printed map below names them.
BUTTON_KEYS = [
    (("Up",), "DPAD_UP"),
    (("Down",), "DPAD_DOWN"),
    (("Left",), "DPAD_LEFT"),
    (("Right",), "DPAD_RIGHT"),
    (("Return", "Keypad Enter"), "B"),
    (("Backspace",), "A"),
    (("X",), "X"),
    (("Y",), "Y"),
    (("Q", "PageUp"), "LEFTSHOULDER"),
    (("E", "PageDown"), "RIGHTSHOULDER"),
    (("Tab",), "BACK"),
    (("P",), "START"),
    (("C",), "LEFTSTICK"),
]
TRIGGER_KEYS = [
    (("1",), "TRIGGERLEFT"),
    (("3",), "TRIGGERRIGHT"),
]
# The printed map: what the router does with each key on the three main screens.
# (keys, button, library, text reader, comic reader)
KEY_MAP = [
    ("Up / Down", "d-pad", "move", "scroll a line", "pan, scroll the strip"),
    ("Left / Right", "d-pad", "move", "turn the page", "turn the page / pan"),
    ("Return / Enter", "A", "open", "show/hide the HUD", "show/hide the HUD"),
    ("Backspace", "B", "list / grid", "word cursor", "zoom out (held)"),
    ("X", "X", "format filter", "next theme", "zoom in (held)"),
    ("Y", "Y", "favourite on/off", "rotate the view", "rotate the view"),
    ("Q / PageUp", "L1", "flashcards", "page back", "page back, strip up"),
    ("E / PageDown", "R1", "favourites", "page forward", "page forward, strip down"),
    ("1", "L2", "previous theme", "table of contents", "page select"),
    ("3", "R2", "next theme", "typography popup", "page / strip mode"),
    ("Tab", "SELECT", "about", "back to the library", "back to the library"),
    ("P", "START", "ask to quit", "ask to quit", "ask to quit"),
    ("C", "L3", "", "word cursor", ""),
    ("W A S D", "left stick", "move", "scroll, turn the page", "pan, scroll the strip"),
    ("I J K L", "right stick", "move", "scroll, turn the page", "zoom: I in, K out"),
    ("Escape", "", "quit", "quit", "quit"),
]
# The buttons of the popup, the word cursor and the quit question.
KEY_NOTES = [
    "Typography popup (3): Up/Down pick a row, Left/Right or Q/E change it;",
    "  Return or 3 saves, Backspace or Tab cancels.",
    "Word cursor (Backspace or C): arrows or sticks move it; X marks the start,",
    "  Return marks it or saves the flashcard, Y drops the mark; Backspace, Tab or C leave.",
    "Asked to quit (P): Return quits; Backspace, Tab or P go back.",
]
# (key name, axis, direction)
STICK_KEYS = [
    ("W", "LEFTY", -1), ("S", "LEFTY", 1), ("A", "LEFTX", -1), ("D", "LEFTX", 1),
    ("I", "RIGHTY", -1), ("K", "RIGHTY", 1), ("J", "RIGHTX", -1), ("L", "RIGHTX", 1),
]
AXES = ("LEFTX", "LEFTY", "RIGHTX", "RIGHTY", "TRIGGERLEFT", "TRIGGERRIGHT")
NUM_BUTTONS = 15
# A trigger's raw axis spans the whole range: SDL reports -32768 as let go and
# 32767 as fully pulled.
TRIGGER_REST = -32768
# What a game controller reports for a trigger let go and fully pulled.
TRIGGER_OFF, TRIGGER_ON = 0, 32767


def _keycode(name):
    return sdl2.SDL_GetKeyFromName(name.encode())


def mapping_text():
    """The key mapping as the host prints it on start."""
    row = "  %-15s %-12s %-17s %-22s %s"
    rows = ["Keyboard controller:", row % ("key", "button", "library", "text reader", "comic reader")]
    rows += [(row % entry).rstrip() for entry in KEY_MAP]
    rows += ["  " + note for note in KEY_NOTES]
    return "\n".join(rows)


class VirtualPad:
    """The virtual controller and the keys that drive it."""

    def __init__(self):
        self.joystick = None
        self.instance_id = -1
        self._buttons = {}
        self._sticks = {}    # key code -> (axis, direction)
        self._triggers = {}
        self._down = set()   # mapped keys held now
        for keys, button in BUTTON_KEYS:
            for k in keys:
                self._buttons[_keycode(k)] = getattr(sdl2, "SDL_CONTROLLER_BUTTON_" + button)
        for keys, axis in TRIGGER_KEYS:
            for k in keys:
                self._triggers[_keycode(k)] = getattr(sdl2, "SDL_CONTROLLER_AXIS_" + axis)
        for k, axis, direction in STICK_KEYS:
            self._sticks[_keycode(k)] = (axis, direction)
        self._trigger_axes = frozenset(self._triggers.values())

    def attach(self):
        idx = sdl2.SDL_JoystickAttachVirtual(sdl2.SDL_JOYSTICK_TYPE_GAMECONTROLLER, len(AXES),
                                             NUM_BUTTONS, 0)
        if idx < 0:
            raise RuntimeError("SDL_JoystickAttachVirtual: %s" % sdl2.SDL_GetError().decode())
        guid = sdl2.SDL_JoystickGetDeviceGUID(idx)
        buf = ctypes.create_string_buffer(64)
        sdl2.SDL_JoystickGetGUIDString(guid, buf, len(buf))
        # Button and axis numbers of the virtual device are SDL's controller ids.
        names = ["a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
                 "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"]
        axes = ["leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"]
        mapping = ",".join([buf.value.decode(), "Keyboard controller"]
                           + ["%s:b%d" % (n, i) for i, n in enumerate(names)]
                           + ["%s:a%d" % (n, i) for i, n in enumerate(axes)])
        if sdl2.SDL_GameControllerAddMapping(mapping.encode()) < 0:
            raise RuntimeError("SDL_GameControllerAddMapping: %s" % sdl2.SDL_GetError().decode())
        self.joystick = sdl2.SDL_JoystickOpen(idx)
        if not self.joystick:
            raise RuntimeError("SDL_JoystickOpen: %s" % sdl2.SDL_GetError().decode())
        self.instance_id = sdl2.SDL_JoystickInstanceID(self.joystick)
        for axis in self._triggers.values():
            self.set_axis(axis, TRIGGER_REST)

    def close(self):
        if not self.joystick:
            return
        sdl2.SDL_JoystickClose(self.joystick)
        self.joystick = None
        for i in range(sdl2.SDL_NumJoysticks()):
            if sdl2.SDL_JoystickGetDeviceInstanceID(i) == self.instance_id:
                sdl2.SDL_JoystickDetachVirtual(i)
                break

    # --- input ----------------------------------------------------------------------
    def set_button(self, button, down):
        sdl2.SDL_JoystickSetVirtualButton(self.joystick, button, 1 if down else 0)

    def set_axis(self, axis, value):
        sdl2.SDL_JoystickSetVirtualAxis(self.joystick, axis, int(value))

    def _stick_value(self, axis):
        v = 0
        for key in self._down:
            a = self._sticks.get(key)
            if a and a[0] == axis:
                v += a[1]
        return 32767 * max(-1, min(1, v))

    def _held_by_others(self, table, key):
        # Two keys may stand for one button: it is let go when the last of them is.
        target = table[key]
        return any(k != key and table.get(k) == target for k in self._down)

    def _button_event(self, button, down, timestamp):
        ev = sdl2.SDL_Event()
        ev.type = sdl2.SDL_CONTROLLERBUTTONDOWN if down else sdl2.SDL_CONTROLLERBUTTONUP
        ev.cbutton.timestamp = timestamp
        ev.cbutton.which = self.instance_id
        ev.cbutton.button = button
        ev.cbutton.state = sdl2.SDL_PRESSED if down else sdl2.SDL_RELEASED
        return ev

    def _trigger_event(self, axis, down, timestamp):
        ev = sdl2.SDL_Event()
        ev.type = sdl2.SDL_CONTROLLERAXISMOTION
        ev.caxis.timestamp = timestamp
        ev.caxis.which = self.instance_id
        ev.caxis.axis = axis
        ev.caxis.value = TRIGGER_ON if down else TRIGGER_OFF
        return ev

    def is_own_sampled_event(self, event):
        """True for an event SDL made by sampling this device's buttons or triggers:
        the keys have sent those already."""
        if not self.joystick:
            return False
        t = event.type
        if t in (sdl2.SDL_CONTROLLERBUTTONDOWN, sdl2.SDL_CONTROLLERBUTTONUP):
            return event.cbutton.which == self.instance_id
        if t == sdl2.SDL_CONTROLLERAXISMOTION:
            return event.caxis.which == self.instance_id and event.caxis.axis in self._trigger_axes
        return False

    def handle_key(self, event):
        """Turns one key event into the controller's state; gives the controller events
        it makes, in order (none for a key that is not mapped, a key repeat, or a key
        whose press was never seen)."""
        if not self.joystick or event.type not in (sdl2.SDL_KEYDOWN, sdl2.SDL_KEYUP):
            return []
        if event.key.repeat:
            return []
        key = event.key.keysym.sym
        down = event.type == sdl2.SDL_KEYDOWN
        if down == (key in self._down):
            return []   # pressed twice, or let go without a press
        stamp = event.key.timestamp
        out = []
        if key in self._buttons:
            if not self._held_by_others(self._buttons, key):
                self.set_button(self._buttons[key], down)
                out.append(self._button_event(self._buttons[key], down, stamp))
        elif key in self._triggers:
            if not self._held_by_others(self._triggers, key):
                self.set_axis(self._triggers[key], 32767 if down else TRIGGER_REST)
                out.append(self._trigger_event(self._triggers[key], down, stamp))
        elif key not in self._sticks:
            return []
        if down:
            self._down.add(key)
        else:
            self._down.discard(key)
        if key in self._sticks:
            axis = self._sticks[key][0]
            self.set_axis(getattr(sdl2, "SDL_CONTROLLER_AXIS_" + axis), self._stick_value(axis))
        return out

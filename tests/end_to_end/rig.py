"""The end-to-end rig: runs the real program on a fresh home folder under the
test display (Xvfb, the software Vulkan driver with the validation layer, SDL's
disk audio driver), answers its file dialogs through a stand-in zenity, drives
it with keys, mouse clicks and the program's scripted gamepad, and reads back
its log, its sound and screenshots of the display.

Run under scripts/with-display; the display is the rig's alone (the program
is full screen on it)."""
import ctypes
import ctypes.util
import fnmatch
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

# Warnings the test display causes, not the program: Xvfb runs no window
# manager to answer SDL's window changes.
DISPLAY_WARNINGS = ("SDL: Timed out waiting to synchronize window changes.",)
# SDL announces a gamepad both as a joystick and as a gamepad; the input
# manager lists it once and says so.
GAMEPAD_WARNINGS = ("Attempted to add an input device that already existed. Ignoring...",)
# Warnings of work in progress, each to leave this list once mended.
OPEN_WARNINGS = ()
VALIDATION_MARKERS = ("Validation Error", "VUID-")
LOG_LINE = re.compile(r"^\[[\d:.]+\] \[([A-Z])\] ")

# SDL's disk driver writes what the device plays: signed 16-bit stereo at
# the device's rate (the log's device line says which).
AUDIO_RATE = 44100

# What the gamepad's triggers read at rest and fully pressed: SDL maps the
# full range of a virtual gamepad's trigger axis onto the trigger's travel.
PEDAL_UP, PEDAL_DOWN = -32768, 32767
AXIS_STEER, AXIS_BRAKE, AXIS_THROTTLE = 0, 4, 5
BUTTON_START = 6

ZENITY = """#!/bin/sh
# Stands in for the desktop's file chooser: prints the answer the rig left
# for it, one file a line, and keeps the arguments it was called with (each
# ended by a unit separator, each call by a record separator: an argument
# may hold a line end).
here=$(dirname "$0")
if [ "$1" = --version ]; then echo 4.0.3; exit 0; fi
{ printf '%s\\037' "$@"; printf '\\036'; } >> "$here/zenity-calls"
cat "$here/zenity-answer" 2>/dev/null
exit 0
"""


class stage_failure(AssertionError):
    pass


def expect_default_filter_shows(call, paths):
    """A desktop chooser opens on the dialog's first filter: every one of
    PATHS must be among what it shows, without the user turning to
    another filter."""
    filters = [arg.split("=", 1)[1] for arg in call if arg.startswith("--file-filter=")]
    if not filters:
        raise stage_failure("the file dialog was opened without a filter: " + " ".join(call))
    name, _, patterns = filters[0].partition(" | ")
    for path in paths:
        if not any(fnmatch.fnmatchcase(os.path.basename(path), p) for p in patterns.split()):
            raise stage_failure(f"the file dialog's default filter \"{name}\" ({patterns}) hides {path}")


class image:
    """A screenshot: RGB bytes, row by row."""

    def __init__(self, width, height, pixels, path, left=0, top=0, rows=None):
        self.width, self.height, self.pixels, self.path = width, height, pixels, path
        # Where a part of the display starts: pixels are read by display
        # coordinates either way.
        self.left, self.top = left, top
        # Only some rows of the display, in this order (None: every row from TOP).
        self.rows = None if rows is None else {y: k for k, y in enumerate(rows)}

    def row_at(self, y):
        """Where display row Y starts among the pixels."""
        return ((y - self.top) if self.rows is None else self.rows[y]) * self.width * 3

    def save(self, path):
        """As a PNG (written here: no image library is at hand)."""
        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        stride = self.width * 3
        raw = b"".join(b"\0" + self.pixels[y * stride:(y + 1) * stride] for y in range(self.height))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))

    def pixel(self, x, y):
        at = self.row_at(y) + (x - self.left) * 3
        return tuple(self.pixels[at:at + 3])

    def colours(self, left, top, right, bottom, step=2):
        """The set of colours in a rectangle (every STEP-th pixel)."""
        seen = set()
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                seen.add(self.pixel(x, y))
        return seen

    def count(self, left, top, right, bottom, test, step=2):
        return sum(1 for y in range(top, bottom, step) for x in range(left, right, step)
                   if test(self.pixel(x, y)))

    def differs_from(self, other, left=0, top=0, right=None, bottom=None, step=4):
        """Share of sampled pixels that differ between two screenshots."""
        right = right or self.width
        bottom = bottom or self.height
        total = changed = 0
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                total += 1
                changed += self.pixel(x, y) != other.pixel(x, y)
        return changed / max(total, 1)


class _x_image(ctypes.Structure):
    # The head of Xlib's XImage, up to the pixel layout the grab reads.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class x_grabber:
    """Reads the display straight from the X server through Xlib: a few
    milliseconds a grab, where starting an image tool takes a large part of
    a second on a loaded machine (too slow to steer a car by). None of it
    when Xlib cannot be loaded or the display not opened."""
    ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
    Z_PIXMAP = 2

    def __init__(self):
        self.lib = self.display = None
        try:
            lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        except OSError:
            return
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_x_image)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_x_image)]
        lib.XDisplayWidth.argtypes = lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        display = lib.XOpenDisplay(None)
        if not display:
            return
        self.lib, self.display = lib, display
        self.root = lib.XDefaultRootWindow(display)
        self.size = (lib.XDisplayWidth(display, 0), lib.XDisplayHeight(display, 0))

    def grab(self, left, top, width, height):
        """The rectangle as RGB bytes, or None when the server's pixels are
        not 32-bit true colour (the image tool reads those)."""
        found = self.lib.XGetImage(self.display, self.root, left, top, width, height, self.ALL_PLANES, self.Z_PIXMAP)
        if not found:
            raise stage_failure(f"the display refused a grab of {width}x{height}+{left}+{top}")
        try:
            im = found.contents
            if im.bits_per_pixel != 32 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
                return None
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
        finally:
            self.lib.XDestroyImage(found)
        rgb = bytearray(width * height * 3)
        row = width * 4
        if im.bytes_per_line != row:
            raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + row] for y in range(height))
        # Pixels are blue, green, red, pad in memory (little-endian words).
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return bytes(rgb)


_grabber = None


def quick_grabber():
    global _grabber
    if _grabber is None:
        _grabber = x_grabber()
    return _grabber if _grabber.display else None


def grab_display(part=None):
    """The root window now, as an image; PART (left, top, right, bottom)
    grabs only that part, which is quicker. Read through Xlib where it
    loads, else by the image tool."""
    if (grabber := quick_grabber()) is not None:
        part = part or (0, 0, *grabber.size)
        left, top = part[0], part[1]
        width, height = part[2] - left, part[3] - top
        raw = grabber.grab(left, top, width, height)
        if raw is not None:
            return image(width, height, raw, None, left, top)
    if part is None:
        size = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True,
                              check=True).stdout.split()
        left, top, width, height = 0, 0, int(size[0]), int(size[1])
        crop = []
    else:
        left, top = part[0], part[1]
        width, height = part[2] - left, part[3] - top
        crop = ["-crop", f"{width}x{height}+{left}+{top}"]
    raw = subprocess.run(["import", "-silent", "-window", "root", *crop, "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    if len(raw) != width * height * 3:
        raise stage_failure(f"a screenshot of {len(raw)} bytes for a {width}x{height} display")
    return image(width, height, raw, None, left, top)


def grab_rows(rows, left, right):
    """Only ROWS of the display, from LEFT to RIGHT, as an image (its rows
    read by display coordinates); None when the display cannot be read
    straight from the server. A look at a few rows moves a small part of
    the data a whole part of the display would, which the display server
    and this process would take from the program on a loaded machine."""
    if (grabber := quick_grabber()) is None:
        return None
    raws = [grabber.grab(left, y, right - left, 1) for y in rows]
    if any(raw is None for raw in raws):
        return None
    return image(right - left, len(rows), b"".join(raws), None, left, rows[0], rows)


def bright(colour, level=160):
    return max(colour) >= level


class session:
    """One run of the program over a home folder that may outlive it (a
    restart reuses the folder)."""

    def __init__(self, program, home, artifacts, extra_env=None):
        self.program, self.home, self.artifacts = program, home, artifacts
        self.extra_env = extra_env or {}
        os.makedirs(artifacts, exist_ok=True)
        self.tools = os.path.join(home, "tools")
        os.makedirs(self.tools, exist_ok=True)
        with open(os.path.join(self.tools, "zenity"), "w") as f:
            f.write(ZENITY)
        os.chmod(os.path.join(self.tools, "zenity"), 0o755)
        self.audio_file = os.path.join(home, "audio.raw")
        self.pad_file = os.path.join(home, "gamepad")
        self.process = None
        self.shots = 0

    # -- the program ------------------------------------------------------

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") or k == "XDG_RUNTIME_DIR"}
        home = self.home
        env.update(HOME=home, XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                   TARVOLT_HEADLESS_ERRORS="1", PATH=self.tools + ":" + env.get("PATH", "/usr/bin:/bin"),
                   SDL_FILE_DIALOG_DRIVER="zenity", SDL_AUDIO_DRIVER="disk",
                   SDL_AUDIO_DISK_OUTPUT_FILE=self.audio_file, SDL_AUDIO_DISK_TIMESCALE="1",
                   TARVOLT_SCRIPTED_GAMEPAD=self.pad_file,
                   VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation")
        # No session bus: the portal cannot answer, so SDL asks zenity.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("APPDIR", None)
        env.update(self.extra_env)
        return env

    def start(self, *args):
        open(self.pad_file, "w").close()
        self.out = open(os.path.join(self.home, "stdout.txt"), "w")
        self.err = open(os.path.join(self.home, "stderr.txt"), "w")
        # A shell running the rig in the background hands its children
        # Ctrl+C ignored; the program then would not hear stop()'s.
        self.process = subprocess.Popen([self.program, *args], cwd=self.home, env=self.environment(),
                                        stdout=self.out, stderr=self.err,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.window = self.wait_for_window()
        return self

    def wait_for_window(self, seconds=120):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise stage_failure("the program ended before its window opened:\n" + self.output())
            found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "^Tarvolt "],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        raise stage_failure("the window did not open")

    def stop(self, seconds=60):
        """Ends the program as a user's Ctrl+C would; its exit status."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.out.close()
        self.err.close()
        self.process = None
        return status

    def output(self):
        texts = []
        for name in ("stdout.txt", "stderr.txt"):
            try:
                with open(os.path.join(self.home, name)) as f:
                    texts.append(f.read())
            except OSError:
                pass
        return "\n".join(texts)

    def require_running(self):
        if self.process is None or self.process.poll() is not None:
            raise stage_failure("the program has ended:\n" + self.output()[-4000:])

    # -- the log ----------------------------------------------------------

    def log(self):
        try:
            with open(os.path.join(self.home, "state", "Tarvolt", "logs", "tarvolt.log")) as f:
                return f.read()
        except OSError:
            return ""

    def wait_for_log(self, pattern, seconds=60, after=0):
        """The first match of PATTERN in the log (past offset AFTER)."""
        deadline = time.monotonic() + seconds
        while True:
            found = re.search(pattern, self.log()[after:], re.MULTILINE)
            if found:
                return found
            self.require_running()
            if time.monotonic() > deadline:
                raise stage_failure(f"the log never said /{pattern}/; its end:\n" + self.log()[-3000:])
            time.sleep(0.2)

    def problems(self):
        """Error and warning lines of the log (less the display's and the
        gamepad's), and the validation layer's messages."""
        lines = [line for line in self.log().splitlines()
                 if (m := LOG_LINE.match(line)) and m.group(1) in "EWC"
                 and not line.endswith(DISPLAY_WARNINGS + GAMEPAD_WARNINGS + OPEN_WARNINGS)]
        output = self.output()
        lines += [line for line in output.splitlines() if any(marker in line for marker in VALIDATION_MARKERS)]
        return lines

    # -- input --------------------------------------------------------------

    def click(self, x, y):
        self.require_running()
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
        time.sleep(0.1)
        subprocess.run(["xdotool", "click", "1"], check=True)
        time.sleep(0.3)

    def click_until(self, x, y, test, name, seconds=20, what=None):
        """Clicks at (x, y) until TEST(screenshot) holds: a click that came
        while the program was still busy with a frame is given again."""
        deadline = time.monotonic() + seconds
        while True:
            self.click(x, y)
            try:
                return self.wait_for_screen(name, test, seconds=4, what=what or name)
            except stage_failure:
                if time.monotonic() > deadline:
                    raise

    def key(self, *names, hold=0.1):
        """Presses each key in turn, holding it long enough for a game frame to see it."""
        self.require_running()
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        for name in names:
            subprocess.run(["xdotool", "keydown", name], check=True)
            time.sleep(hold)
            subprocess.run(["xdotool", "keyup", name], check=True)
            time.sleep(0.15)

    def type_text(self, text):
        self.require_running()
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

    def pad(self, *commands):
        """Gamepad commands: ("axis", N, value) or ("button", N, 0|1)."""
        with open(self.pad_file, "a") as f:
            for what, index, value in commands:
                f.write(f"{what} {index} {value}\n")

    def steer(self, amount):
        """-1 full left .. 1 full right."""
        self.pad(("axis", AXIS_STEER, int(max(-1.0, min(1.0, amount)) * 32767)))

    def pedals(self, throttle, brake=0.0):
        def travel(f):
            return int(PEDAL_UP + max(0.0, min(1.0, f)) * (PEDAL_DOWN - PEDAL_UP))
        self.pad(("axis", AXIS_THROTTLE, travel(throttle)), ("axis", AXIS_BRAKE, travel(brake)))

    def answer_dialog(self, *paths):
        """What the next file dialog answers."""
        with open(os.path.join(self.tools, "zenity-answer"), "w") as f:
            f.write("".join(p + "\n" for p in paths))

    def dialog_calls(self):
        """The file dialogs opened so far, each as its list of arguments."""
        try:
            with open(os.path.join(self.tools, "zenity-calls")) as f:
                return [call.split("\x1f")[:-1] for call in f.read().split("\x1e")[:-1]]
        except OSError:
            return []

    # -- the screen and the sound -------------------------------------------

    def screenshot(self, name, keep=True, part=None):
        """The whole display (or its PART) now; kept as NN-NAME.png among the artifacts."""
        self.require_running()
        shot = grab_display(part)
        if keep:
            self.shots += 1
            shot.path = os.path.join(self.artifacts, f"{self.shots:02d}-{name}.png")
            shot.save(shot.path)
        return shot

    def wait_for_screen(self, name, test, seconds=60, what="the expected picture", part=None):
        """Screenshots (of PART of the display) until TEST(image) holds; the
        last one either way."""
        deadline = time.monotonic() + seconds
        while True:
            shot = self.screenshot(name, keep=False, part=part)
            if test(shot) or time.monotonic() > deadline:
                self.shots += 1
                shot.path = os.path.join(self.artifacts, f"{self.shots:02d}-{name}.png")
                shot.save(shot.path)
                if test(shot):
                    return shot
                raise stage_failure(f"{what} never showed (last screenshot {shot.path})")
            time.sleep(0.3)

    def audio_samples(self, since_bytes=0):
        """(bytes written so far, the left channel's samples since SINCE_BYTES)."""
        try:
            with open(self.audio_file, "rb") as f:
                f.seek(since_bytes)
                data = f.read()
        except OSError:
            return since_bytes, []
        data = data[:len(data) // 4 * 4]
        return since_bytes + len(data), [left for left, _ in struct.iter_unpack("<hh", data)]

    def audio_mark(self):
        """Bytes of sound written so far (whole sample frames), without
        reading them: a long run's sound takes seconds to read."""
        try:
            return os.path.getsize(self.audio_file) // 4 * 4
        except OSError:
            return 0

    def audio_level(self, since_bytes=0):
        """(bytes written so far, peak sample magnitude since SINCE_BYTES)."""
        end, samples = self.audio_samples(since_bytes)
        return end, max((abs(v) for v in samples), default=0)


def loudest_pitch(samples, rate, window=4096):
    """The pitch (Hz, from the rate of zero crossings) of the loudest stretch
    of WINDOW samples: a tone gives its frequency, noise a rate near half
    the sample rate."""
    best, best_energy = None, -1
    for start in range(0, max(len(samples) - window, 0) + 1, window // 2):
        part = samples[start:start + window]
        energy = sum(v * v for v in part[::8])
        if energy > best_energy:
            best, best_energy = part, energy
    if not best:
        return 0.0
    crossings = sum(1 for a, b in zip(best, best[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(best) / rate)


class home_folder:
    """A fresh home folder for a scenario, removed afterwards unless the
    environment asks to keep it (TARVOLT_E2E_KEEP=1)."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="tarvolt-e2e-")
        return self.path

    def __exit__(self, *exc):
        if os.environ.get("TARVOLT_E2E_KEEP") != "1":
            shutil.rmtree(self.path, ignore_errors=True)
        else:
            print("kept the scenario's home folder:", self.path)

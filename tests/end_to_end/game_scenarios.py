#!/usr/bin/env python3
"""Both games end to end: a new user's home folder, the game set up through
the setup wizard from the synthetic drives (the file dialog answered by the
rig's stand-in chooser), the game started from the main menu and driven with
the scripted gamepad and the keyboard, checking the screen, the log and the
sound at every stage.

    game_scenarios.py PROGRAM DRIVES ARTIFACTS GAME THROUGH
GAME is ostrel or vennix; THROUGH names the last stage to run: "front_end"
(setup, attract, start and the choices before a race: what the program does
today) or "all" (the race, its results and the saves after a restart too).
Screenshots of every stage go to ARTIFACTS/GAME."""
import os
import re
import shutil
import struct
import sys
import time
import tomllib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402
from rig import stage_failure  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "games", "vennix"))
import player_files  # noqa: E402

# -- the launcher's layout on the 1280x800 test display ------------------------
MENU_SETUP = {1: (212, 443), 2: (1064, 443)}        # "Setup", then "Start"
MENU_SETTINGS = {1: (212, 502), 2: (1064, 502)}     # "Game Settings"
WIZARD_TITLE = (300, 115)
WIZARD_NEXT, WIZARD_DONE = (759, 670), (639, 670)
BROWSE_X, STATE_X = 942, 852
FIRST_GAME_ROWS = {"drive": 225, "roms": 263, "drones": 415}
SECOND_GAME_ROWS = {"drive": 287}
# How soon a press shows in the game's mode: well within the choices' own
# time limits, so a mode that changed by its timer fails the stage.
PROMPT = 8
# How long a press of a choice is held (s).
CHOICE_PRESS = 0.8
# The track and car choices end by themselves after 16 s: a choice that
# lasted less than CHOICE_LIMIT was taken by a press. CHOICE_WAIT is how
# long the rig waits to read that it ended.
CHOICE_LIMIT = 15
CHOICE_WAIT = 30
# A player of the synthetic drive's profiles (its number, key by key).
SECOND_GAME_PLAYER = tuple("5550102")
# A sample magnitude that no rounding of silence reaches (of 32767), and the
# pitches of the synthetic drives' sounds: the first game's tones of 225 to
# 1050 Hz, the second's sound effects from 200 Hz, speech from 2000 Hz,
# music from 220 Hz and engines' saw teeth (with room for mixes of them).
AUDIBLE = 1000
TONE_RANGE = (150, 3500)
# In a race the engines lead: the synthetic engine banks' loops (80-300 Hz)
# play at 0.2-0.6 of their pitch through the banks' pitch curves.
ENGINE_TONE_RANGE = (15, 3500)
# The second game's chase view puts the car's body across the middle and
# the bottom of the picture: the road's yellow centre line shows ahead of it
# and to its left while the car keeps to the right-hand half of the road.
# The wheel holds the line, where a straight fit through its crossings of
# the rows at the top of the view meets row VENNIX_LINE_ROW, at a place left
# of the car (clear of the HUD's yellow digits in the middle; the place the
# line has with the car on its grid slot): farther right, the car has
# drifted left (or turned left) and steers right; lost, the wheel turns back
# toward the side it was last seen. The synthetic car slides at a touch of
# the wheel at speed: the wheel and the throttle stay gentle.
VENNIX_LINE_ROWS = tuple(range(2, 130, 4))
VENNIX_LINE_SPAN = (0, 560)
VENNIX_LINE_WIDEST = 160
VENNIX_LINE_ROW = 64
VENNIX_LINE_PLACE = 400
VENNIX_STEER_GAIN = 0.6
VENNIX_WHEEL_LIMIT = 0.2
VENNIX_THROTTLE = 0.5
VENNIX_WHEEL_RATE = 0.2
# The speed the driver keeps to (mph, read from the speedometer): faster,
# the automatic gearbox takes the car past 110 mph, where the gentle wheel
# no longer follows the synthetic tracks' bends and the car leaves the road
# and falls off the world. Within VENNIX_SPEED_BAND below it the throttle
# eases off. Up to the first checkpoint (the log says when it is passed)
# the road is the track's long start straight and one wide bend, taken at
# VENNIX_FIRST_LIMIT: at 55 mph the first checkpoint comes 48 s into the
# race's 60, too near the time limit on a slow machine. The tighter bends
# after it leave the road at that speed.
VENNIX_SPEED_LIMIT = 55
VENNIX_FIRST_LIMIT = 70
VENNIX_SPEED_BAND = 10
# The log's lines of the race's checkpoints and of its end.
VENNIX_CHECKPOINT = re.compile(r"Vennix: checkpoint (\d+) of (\d+) passed at ([\d.]+) s \(lap \d+\)$", re.MULTILINE)
VENNIX_RACE_END = re.compile(r"Vennix: (?:the race's time ran out after [\d.]+ s, (\d+) of (\d+) checkpoints passed"
                             r"|the player finished the race in ([\d.]+) s)$", re.MULTILINE)
# The results' stats block shows the bests the race set.
VENNIX_NEW_BESTS = re.compile(r"Vennix: the race set new bests on track (\d+): race time (\w+), lap (\w+)$",
                              re.MULTILINE)
VENNIX_RACE_START = re.compile(r"Vennix: the race on track (\d+) starts with ([\d.]+) s$", re.MULTILINE)
# The part of the screen the race is steered by: the line's rows and the
# speedometer beside them.
VENNIX_ROAD_VIEW = (0, 0, 700, VENNIX_LINE_ROWS[-1] + 1)
# A part of that view clear of the HUD's clock, which changes while the
# cars wait on the grid.
VENNIX_STILL_PART = (200, 0, 440, VENNIX_LINE_ROWS[-1] + 1)
# Every track's laps and difficulty, as a user would set them on the
# settings page before the first start: one lap at the easiest difficulty,
# so the race ends within a few minutes on a loaded machine.
VENNIX_RACE_LAPS = 1
VENNIX_RACE_DIFFICULTY = 0
VENNIX_RACE_SECONDS = 600
# The gearbox choice takes the wheel's half: its left half the automatic
# gearbox, as a player who does not mean to shift takes it (the middle is
# already the manual one, which stays in first gear without shifts).
VENNIX_GEARBOX_WHEEL = -0.5
# The d-pad's view buttons (SDL's numbering): left view 1, right view 3 (the
# chase view the race is steered by), up view 2.
PAD_VIEW1, PAD_VIEW3 = 13, 14
PAD_VIEW2 = 11
# The gamepad's reverse button (east): held while the track is taken, the
# race is this cabinet's alone.
PAD_REVERSE = 1
# The second game's race is a solo race without drones: its clock gives 999 s
# (the tracks' checkpoint times, 60 s and 10 to 45 s a checkpoint, are made
# for arcade speeds the steered car does not keep on the synthetic laps of
# 13,000 to 16,000 units), so the car finishes and its time is entered.
VENNIX_SOLO_CLOCK = 900
# The lists of the fast-time table (scores.rwm): track t, variant v, list l
# at 6 t + 3 v + l (0 best lap, 1 race time, 2 coins), then the overall
# mileage list; every list ends with its pending slot, the cabinet's latest
# result.
VENNIX_OVERALL_LIST = 48
# The first game's tracks are splines through the checkpoints, which no
# steady lock follows: the race is steered by what the chase view shows.
# The wheel turns toward the road's yellow centre line where it runs ahead
# of the car (rows between the horizon and the car's roof) and where it runs
# below it (the nearer rows, where an offset looks larger), clear of the
# HUD's panels on both sides. The view is read straight from the display
# server many times a second; the wheel leads by the line's drift between
# two looks (the car keeps turning while the next look is taken), and the
# throttle lifts while the line lies far to one side.
AHEAD_ROWS = tuple(range(222, 268, 4))
BELOW_ROWS = tuple(range(560, 800, 8))
AHEAD_GAIN = 0.8
BELOW_GAIN = 0.3
# The widest the line shows across a row (pixels): a near dash ahead of the
# car spans a good part of the view; wider yellow is a HUD sign.
AHEAD_WIDEST = 200
BELOW_WIDEST = 400
ROAD_SPAN = (280, 1150)
# Ahead, above the right-hand panels, to the right edge: a bend shows there
# first. (The left-hand panels hold the map, whose start marker is yellow.)
AHEAD_SPAN = (270, 1280)
# On a mirrored track the bends go the other way: the rows ahead are read
# over the mirror image of that span, up to the track map at the top right.
MIRRORED_AHEAD_SPAN = (0, 1000)
ROAD_VIEW = (AHEAD_SPAN[0], AHEAD_ROWS[0], AHEAD_SPAN[1], BELOW_ROWS[-1] + 1)
ROAD_ROWS = tuple(sorted(set(AHEAD_ROWS + BELOW_ROWS)))
# Between two looks: the program draws a few frames a second at best, and
# on two loaded cores every look taken is time the program does not get.
LOOK_PAUSE = 0.03
ROAD_STEP = 2
VIEW_CENTRE = 640
# Seconds the wheel looks ahead along the line's drift, and the longest gap
# between two looks that a drift is read over (a longer one is stale).
STEER_LEAD = 0.4
LEAD_LIMIT = 0.15
DRIFT_GAP = 1.5
RACE_THROTTLE = 1.0
BEND_AIM = 0.45
BEND_THROTTLE = 0.8
LOST_THROTTLE = 0.3
# How long a lost line keeps the wheel where it was (s), the wheel that
# then turns back toward it, and the most the wheel turns (a full lock at
# speed spins the car).
LOST_HOLD = 0.8
LOST_TURN = 0.35
# How much of the side the line was seen on each new picture keeps.
SIDE_MEMORY = 0.8
WHEEL_LIMIT = 0.45
# Off the road there is no ground: the car falls into the black beneath the
# world and the view below it goes dark. A player then presses abort (the
# gamepad's north button), and the game puts the car back on the road. The
# driver does the same once the rows below the car have shown less than
# OFF_ROAD_SHARE ground for OFF_ROAD_HOLD seconds (a moment over the edge
# may still be steered back), and waits ABORT_WAIT seconds for the car's
# flight back before it may press again.
PAD_ABORT = 3
GROUND_LEVEL = 40
OFF_ROAD_SHARE = 0.25
OFF_ROAD_HOLD = 0.6
ABORT_WAIT = 5.0
# Every laps setting of the first game's tracks, as the settings page sets
# it: two laps, so the race counts a lap past the first (its progress and
# places go on from one lap to the next) and a steered race still ends
# within minutes.
RACE_LAPS = 2
# And the easiest difficulty: the most time each checkpoint gives.
RACE_DIFFICULTY = 0
# The software Vulkan driver draws the race about twice as fast without
# multisampling (6 against 12 frames a second on a loaded machine): the
# driver sees the road twice as often.
RACE_MSAA_SAMPLES = 1
# The wheel a little right of the middle takes track 5 (its index 4): one
# lap of a plain loop (the middle's track 4 adds a lap and crosses itself).
# The race is mirrored (view 1 at track select): its checkpoints, route and
# progress run on the mirrored track, and the demo race after it on the
# plain one.
TRACK_WHEEL = 0.3
TRACK_INDEX = 4
# The log's lines of a race's set-up ("race" or "demo race", the track, its
# laps and a lap's length in progress units) and of each lap the player
# finishes (the lap, the race's laps, the player's place among the cars and
# the progress at the line).
RACE_SETUP_LINE = re.compile(r"Ostrel: (race|demo race) on track (\d+)( mirrored)?, (\d+) laps of (\d+)$",
                             re.MULTILINE)
LAP_LINE = re.compile(r"Ostrel: lap (\d+) of (\d+) done in place (\d+) of (\d+) at progress (-?\d+)$", re.MULTILINE)
RACE_SECONDS = 600
# The tables take race times of a minute and more, and a fast machine's
# driver laps the synthetic track in about a minute: the car waits on the
# grid this long first, so every machine's race time is one the table takes.
GRID_WAIT = 15
# The letters the name entry takes, and how long it may take to end by its
# timers (20 s, then 15 s after each letter) and save the table.
NAME_LETTERS = 3
NAME_ENTRY_SECONDS = 90
# The entry starts with the wheel in its middle on the letter M: each press
# of the accelerator takes it.
NAME_LETTER = "M"
# The table's times run from a lap's least time to its slowest, which every
# entry the game fills in itself (a new file's, one moved down and out)
# holds: a placed race is faster.
FASTEST_MS, SLOWEST_MS = 60000, 600000
# Where the game-over banner lies over the race (yellow), where the name
# entry writes the race's time (white) and the name entered so far (large,
# red) on the 1280x800 display; each area's share or count of its colour
# that shows it, well above what the screens before show there.
GAME_OVER_BANNER = (420, 300, 900, 420)
GAME_OVER_SHARE = 0.5
GAME_OVER_SECONDS = 6
# Rows across the banner the driver looks at too: the log's mode lines
# reach the file seconds late at times (they are flushed every few
# seconds), and by then the banner's four seconds may be over.
BANNER_ROWS = (330, 360, 390)
ENTRY_TIME = (440, 190, 900, 250)
ENTRY_TIME_PIXELS = 300
ENTRY_NAME = (440, 290, 840, 400)
ENTRY_NAME_PIXELS = 500
PROGRESS_BAR = ((262, 188), (1015, 188))
# The first game's radio button on the gamepad (left shoulder), and where the
# high-score table puts its rank digits (yellow) and its names and times
# (white) on the 1280x800 display.
PAD_RADIO = 9
# A picture shows something when this share of the screen is lit; the
# attract's steps change within this many seconds (its black movie steps
# last a few seconds; a loaded machine stretches them).
LIT_PICTURE = 0.05
ATTRACT_PICTURE_WAIT = 60
TABLE_RANKS = (110, 150, 200, 780)
TABLE_TEXTS = (200, 150, 700, 780)


# Every row a look of the race grabs.
LOOK_ROWS = tuple(sorted(set(ROAD_ROWS + BANNER_ROWS)))

def wizard_title_shows(game):
    """The wizard's title bar in its game's theme (purple, or gold)."""
    def test(shot):
        r, g, b = shot.pixel(*WIZARD_TITLE)
        return (r > 50 and g < 30 and b > 60) if game == 1 else (r > 150 and g > 100 and b < 60)
    return test


def row_state(shot, y):
    """The state icon of an asset row: "valid" (green), "missing" (red) or "optional" (yellow)."""
    colours = shot.colours(STATE_X - 6, y - 6, STATE_X + 7, y + 7, step=1)
    if any(g > 150 and r < 100 and b < 100 for r, g, b in colours):
        return "valid"
    if any(r > 180 and g < 80 for r, g, b in colours):
        return "missing"
    if any(r > 180 and g > 150 and b < 80 for r, g, b in colours):
        return "optional"
    return "unknown"


def white_pixels(shot, centre, half_width=120, half_height=16):
    x, y = centre
    return shot.count(x - half_width, y - half_height, x + half_width, y + half_height,
                      lambda c: min(c) > 235, step=1)


def lit_share(shot, level=40):
    """Share of the screen that is not (nearly) black."""
    lit = shot.count(0, 0, shot.width, shot.height, lambda c: max(c) > level, step=8)
    return lit / ((shot.width // 8) * (shot.height // 8))


# The synthetic road's yellow centre line: red and green high, blue low.
LINE_RED, LINE_GREEN, LINE_BLUE = 170, 140, 100
# Per channel, 1 for a level the line's colour has, else 0: a row of pixels
# is tested for the line a channel at a time, in bulk.
LINE_LEVELS = tuple(bytes(int(test(v)) for v in range(256)) for test in (
    lambda v: v > LINE_RED, lambda v: v > LINE_GREEN, lambda v: v < LINE_BLUE))


def centre_line_pixel(colour):
    """The synthetic road's yellow centre line."""
    r, g, b = colour
    return r > LINE_RED and g > LINE_GREEN and b < LINE_BLUE


def row_part(shot, y, span, step):
    """(x of its first pixel, the pixel bytes) of row Y within SPAN, the part
    the shot holds, starting on SPAN's STEP-th pixels; None when it holds none."""
    first = span[0] + max(0, -(-(shot.left - span[0]) // step)) * step
    span = (first, min(span[1], shot.left + shot.width))
    if span[1] <= span[0]:
        return None
    start = shot.row_at(y) + (span[0] - shot.left) * 3
    return span[0], shot.pixels[start:start + (span[1] - span[0]) * 3]


def centre_line_xs(shot, y, span=ROAD_SPAN, step=ROAD_STEP):
    """The x of every STEP-th pixel of row Y within SPAN that shows the
    centre line. Many rows are read a look, many looks a second: each
    channel is tested by a table, and the three results are and-ed as one
    number."""
    if (part := row_part(shot, y, span, step)) is None:
        return []
    first, row = part
    stride = 3 * step
    found = -1
    for channel, levels in enumerate(LINE_LEVELS):
        found &= int.from_bytes(row[channel::stride].translate(levels), "little")
    if not found:
        return []
    marks = found.to_bytes(len(row[0::stride]), "little")
    return [first + m.start() * step for m in re.finditer(b"\x01", marks)]


# Per channel, 1 for a level above the black beneath the world.
GROUND_LEVELS = bytes(int(v > GROUND_LEVEL) for v in range(256))


def road_share(shot, rows=BELOW_ROWS, span=ROAD_SPAN, step=ROAD_STEP):
    """Share of the pixels of ROWS within SPAN that show the ground (the
    grey road, its line) rather than the black beneath the world, where a
    car that left the road falls."""
    seen = lit = 0
    for y in rows:
        if (part := row_part(shot, y, span, step)) is None:
            continue
        row = part[1]
        stride = 3 * step
        # Red or blue above black: the grey road and its yellow line both.
        found = int.from_bytes(row[0::stride].translate(GROUND_LEVELS), "little") | int.from_bytes(
            row[2::stride].translate(GROUND_LEVELS), "little")
        seen += len(row[0::stride])
        lit += found.bit_count()
    return lit / seen if seen else 1.0


def line_across(shot, rows, widest, span=ROAD_SPAN, step=ROAD_STEP):
    """Where the centre line crosses ROWS on average (x; its dashes leave
    gaps), or None when no row shows it (yellow spread wider than WIDEST
    pixels is something else)."""
    centres = []
    for y in rows:
        xs = centre_line_xs(shot, y, span, step)
        if xs and xs[-1] - xs[0] < widest:
            centres.append(sum(xs) / len(xs))
    return sum(centres) / len(centres) if centres else None


def road_aim(shot, ahead_span=AHEAD_SPAN):
    """How far to the right (negative: left) of the view's middle the road's
    centre line lies ahead of the car (its heading, read over AHEAD_SPAN)
    and below it (its place across the road), weighted; None when neither
    is seen."""
    aims = []
    for rows, widest, gain, span in ((AHEAD_ROWS, AHEAD_WIDEST, AHEAD_GAIN, ahead_span),
                                     (BELOW_ROWS, BELOW_WIDEST, BELOW_GAIN, ROAD_SPAN)):
        x = line_across(shot, rows, widest, span)
        if x is not None:
            aims.append(gain * (x - VIEW_CENTRE) / VIEW_CENTRE)
    return sum(aims) if aims else None


def line_at_row(shot, rows, widest, span, at):
    """Where the centre line crosses row AT, from a straight line fitted
    through its crossings of ROWS (its dashes leave some rows without it,
    and an average over whichever rows show it would move with them); None
    when fewer than two rows show it."""
    seen = []
    for y in rows:
        xs = centre_line_xs(shot, y, span)
        if xs and xs[-1] - xs[0] < widest:
            seen.append((y, sum(xs) / len(xs)))
    if len(seen) < 2:
        return None
    n = len(seen)
    mean_y = sum(y for y, _ in seen) / n
    mean_x = sum(x for _, x in seen) / n
    spread = sum((y - mean_y) ** 2 for y, _ in seen)
    slope = sum((y - mean_y) * (x - mean_x) for y, x in seen) / spread if spread else 0.0
    return mean_x + slope * (at - mean_y)


def vennix_road_aim(shot):
    """How far right (negative: left) of its place the second game's centre
    line lies ahead of the car, weighted; None when it is not seen."""
    x = line_at_row(shot, VENNIX_LINE_ROWS, VENNIX_LINE_WIDEST, VENNIX_LINE_SPAN, VENNIX_LINE_ROW)
    if x is None:
        return None
    return VENNIX_STEER_GAIN * (x - VENNIX_LINE_PLACE) / VIEW_CENTRE


# The second game's speedometer (mph): three yellow digits of the synthetic
# drive's 5 x 7 font at the top of the HUD, each font pixel 5 display pixels
# square, a digit every 27.5 pixels, the first one's top left font pixel at
# VENNIX_SPEED_AT when the HUD stands still (it shakes a few pixels at times).
VENNIX_SPEED_AT = (588, 39)
VENNIX_SPEED_PIXEL = 5
VENNIX_SPEED_PITCH = 27.5
VENNIX_SPEED_SHAKE = 6
# Font pixels of all three digits that may disagree with the best reading.
VENNIX_SPEED_MISSES = 4
# The drive's font rows of each digit, the leftmost pixel in bit 4.
FONT_DIGITS = {
    "0": (0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E), "1": (0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E),
    "2": (0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F), "3": (0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E),
    "4": (0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02), "5": (0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E),
    "6": (0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E), "7": (0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08),
    "8": (0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E), "9": (0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C),
}
FONT_DIGIT_BITS = {d: sum(((rows[r] >> (4 - c)) & 1) << (r * 5 + c) for r in range(7) for c in range(5))
                   for d, rows in FONT_DIGITS.items()}


def speed_yellow(colour):
    r, g, b = colour
    return r > 200 and g > 200 and b < 120


def vennix_speed(shot):
    """The speedometer's reading (mph) in SHOT, or None when the digits are
    not there to read (another screen, a view without the HUD)."""
    x0, y0 = VENNIX_SPEED_AT
    half = VENNIX_SPEED_PIXEL // 2
    best = None
    for dy in range(-VENNIX_SPEED_SHAKE, VENNIX_SPEED_SHAKE + 1, 2):
        for dx in range(-VENNIX_SPEED_SHAKE, VENNIX_SPEED_SHAKE + 1):
            digits, misses = "", 0
            for k in range(3):
                left = x0 + dx + round(k * VENNIX_SPEED_PITCH) + half
                seen = sum(speed_yellow(shot.pixel(left + c * VENNIX_SPEED_PIXEL, y0 + dy + half + r * VENNIX_SPEED_PIXEL))
                           << (r * 5 + c) for r in range(7) for c in range(5))
                miss, digit = min(((bits ^ seen).bit_count(), d) for d, bits in FONT_DIGIT_BITS.items())
                digits += digit
                misses += miss
            if best is None or misses < best[0]:
                best = (misses, digits)
    return int(best[1]) if best[0] <= VENNIX_SPEED_MISSES else None


def steering_toward(aim, last):
    """The wheel for the road's line at AIM (None: the line is lost for a
    moment; the wheel eases back to the middle)."""
    if aim is None:
        return last / 2
    return max(-1.0, min(1.0, aim))


class road_driver:
    """The wheel and the throttle from one look at the road after another."""

    def __init__(self, wheel_limit=WHEEL_LIMIT, full_throttle=RACE_THROTTLE, wheel_rate=None, speed_limit=None):
        self.wheel_limit, self.full_throttle = wheel_limit, full_throttle
        # The speed kept to (None: no limit), in the speedometer's units.
        self.speed_limit = speed_limit
        # The most the wheel turns a second (None: no limit): a car that
        # slides at a sudden turn is steered smoothly.
        self.wheel_rate = wheel_rate
        self.turned = None  # when the wheel last moved
        self.wheel = 0.0
        self.last = None  # (aim, when)
        self.lost_since = None
        self.side = 0  # where the line was last seen: -1 left, 1 right
        self.leaning = 0.0
        self.off_road_since = None
        self.aborted = -ABORT_WAIT

    def look(self, aim, now):
        """(wheel, throttle) for the line at AIM seen at NOW (seconds)."""
        if aim is None:
            # A moment without the line (a gap between dashes, a HUD sign
            # over it) keeps the wheel: the bend goes on. Lost for longer,
            # the car has turned away from the road's middle: the wheel
            # turns back toward the side it was last seen on.
            if self.lost_since is None:
                self.lost_since = now
            elif now - self.lost_since > LOST_HOLD:
                self.wheel = LOST_TURN * self.side
            self.last = None
            return self.wheel, LOST_THROTTLE
        self.lost_since = None
        # The side is judged over the last pictures, not by one near the
        # middle that may lie either way.
        self.leaning = SIDE_MEMORY * self.leaning + (1 - SIDE_MEMORY) * aim
        self.side = 1 if self.leaning > 0 else -1
        # Looks come faster than the program draws: the same picture again
        # changes nothing, and the line's drift is read between pictures.
        if self.last is not None and aim == self.last[0]:
            return self.wheel, self.throttle(aim)
        drift = 0.0
        if self.last is not None and 0 < now - self.last[1] <= DRIFT_GAP:
            drift = (aim - self.last[0]) / (now - self.last[1])
        self.last = (aim, now)
        # The drift is read from two noisy looks: its share stays small.
        lead = steering_toward(aim + max(-LEAD_LIMIT, min(LEAD_LIMIT, STEER_LEAD * drift)), self.wheel)
        wheel = max(-self.wheel_limit, min(self.wheel_limit, lead))
        if self.wheel_rate is not None:
            most = self.wheel_rate * (now - self.turned) if self.turned is not None else 0.0
            wheel = max(self.wheel - most, min(self.wheel + most, wheel))
        self.wheel, self.turned = wheel, now
        return self.wheel, self.throttle(aim)

    def wants_abort(self, ground, now):
        """Whether to press abort now, the rows below the car showing GROUND
        (share of them) at NOW (seconds). After a press the car flies back
        to the road: the driver starts over."""
        if ground >= OFF_ROAD_SHARE:
            self.off_road_since = None
            return False
        if self.off_road_since is None:
            self.off_road_since = now
        if now - self.off_road_since < OFF_ROAD_HOLD or now - self.aborted < ABORT_WAIT:
            return False
        aborted = now
        self.__init__(self.wheel_limit, self.full_throttle, self.wheel_rate, self.speed_limit)
        self.aborted = aborted
        return True

    def throttle(self, aim):
        return self.full_throttle * (1.0 if abs(aim) < BEND_AIM else BEND_THROTTLE / RACE_THROTTLE)

    def kept_to_limit(self, throttle, speed):
        """THROTTLE eased off toward the speed limit at SPEED (None: not
        read; the throttle stays)."""
        if self.speed_limit is None or speed is None:
            return throttle
        return throttle * max(0.0, min(1.0, (self.speed_limit - speed) / VENNIX_SPEED_BAND))


# The race end's overlay: its last line ("GAME OVER") in green across the
# bottom of the screen; and a part of the screen above it where the world
# shows.
RESULTS_OVERLAY = (320, 720, 960, 800)
RESULTS_WORLD = (160, 0, 1120, 560)
# The results table's four headings ("RACE", "MILES", "LAP", "COINS"), light
# text over black.
RESULTS_HEADINGS = ((240, 185, 330, 215), (720, 185, 830, 215), (240, 448, 310, 478), (720, 448, 830, 478))
RESULTS_HEADING_PIXELS = 100


def results_overlay_pixels(shot):
    # Brighter than any lit grass.
    return shot.count(*RESULTS_OVERLAY, lambda c: c[1] > 230 and c[0] < 120 and c[2] < 90)


def results_heading_pixels(shot):
    return [shot.count(*box, lambda c: min(c) > 150, step=1) for box in RESULTS_HEADINGS]


def vennix_player_files(config):
    """The second game's profiles and fast-time list under the settings
    folder CONFIG: (races, mileage) of the profile of each player number,
    and the set of used ranked fast-time entries (list, tag, time, player);
    empty before the first save. (The lists' pending slots:
    vennix_pending_entries.)"""
    folder = os.path.join(config, "qrunvx", "PLAYERS")
    players, entries = {}, set()
    try:
        with open(os.path.join(folder, "players.rwm"), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        data = b""
    if len(data) >= 5:
        _, count = struct.unpack_from("<BI", data)
        for i in range(min(count, (len(data) - 5) // player_files.RECORD)):
            r = data[5 + player_files.RECORD * i:5 + player_files.RECORD * (i + 1)]
            number = r[21:31].split(b"\0")[0].decode("latin-1")
            mileage, races = struct.unpack_from("<ii", r, 296)
            players[number] = (races, mileage)
    try:
        with open(os.path.join(folder, "scores.rwm"), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        data = b""
    if len(data) == player_files.SCORES_FILE:
        for k in range(player_files.SCORE_TABLE // player_files.SCORE_ENTRY):
            entry = struct.unpack_from("<Iii", data, 1 + player_files.SCORE_ENTRY * k)
            if any(entry) and k % 101 != 100:
                entries.add((k // 101, *entry))
    return players, entries


def vennix_pending_entries(config):
    """The pending slot of each list of the fast-time table under the
    settings folder CONFIG that holds a result: list -> (tag, value,
    player)."""
    try:
        with open(os.path.join(config, "qrunvx", "PLAYERS", "scores.rwm"), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return {}
    pending = {}
    if len(data) == player_files.SCORES_FILE:
        for k in range(100, player_files.SCORE_TABLE // player_files.SCORE_ENTRY, 101):
            entry = struct.unpack_from("<Iii", data, 1 + player_files.SCORE_ENTRY * k)
            if any(entry):
                pending[k // 101] = entry
    return pending


def clock_seconds(stamp):
    """A log line's time of day (HH:MM:SS.mmm) in seconds."""
    hours, minutes, seconds = stamp.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def game_over_yellow(colour):
    r, g, b = colour
    return r > 120 and g > 120 and r - b > 80


def white_text(colour):
    return min(colour) > 235


def entered_red(colour):
    r, g, b = colour
    return r > 230 and g < 60 and b < 60


def game_over_showing(shot, rows=None):
    """Whether the game-over banner lies across ROWS of the shot (by
    default the whole banner's area)."""
    left, top, right, bottom = GAME_OVER_BANNER
    rows = range(top, bottom, 4) if rows is None else rows
    seen = [shot.pixel(x, y) for y in rows for x in range(left, right, 4)]
    return sum(map(game_over_yellow, seen)) >= GAME_OVER_SHARE * len(seen)


def placed_entries(before, after):
    """The entries of the tables AFTER a race that it placed: faster than
    the slowest time (the game's own fillers) and not held by the tables
    BEFORE (which may be empty: no file yet, or one of zeroes) at that
    place or any other."""
    return [(table, entry) for table in range(len(after)) for entry in after[table]
            if entry[0] < SLOWEST_MS and (table >= len(before) or entry not in before[table])]


def read_high_scores(path):
    """The first game's high-score file: per track, its entries as (time in
    ms, name) pairs (16 bytes each: the time, then the name, NUL-padded)."""
    with open(path, "rb") as f:
        data = f.read()
    entries = [(int.from_bytes(data[at:at + 4], "little"), data[at + 4:at + 13].split(b"\0")[0].decode("latin-1"))
               for at in range(0, len(data) - 15, 16)]
    return [entries[k:k + 100] for k in range(0, len(entries), 100)]


class scenario:
    def __init__(self, program, drives, artifacts, game, through, extra_env=None):
        self.through, self.extra_env = through, extra_env
        self.first_sign_in = True
        self.program, self.drives, self.game = program, drives, game
        self.artifacts = os.path.join(artifacts, game)
        self.number = 1 if game == "ostrel" else 2
        self.session = None
        self.passed = []

    def drive(self, name):
        return os.path.join(self.drives, name)

    # -- stages both games share -------------------------------------------------

    def expect_sound(self, since, where, tones=TONE_RANGE):
        """The device played a tone since byte SINCE: loud enough, and of a
        pitch among the synthetic drives' tones (not silence, clicks or noise)."""
        _, samples = self.session.audio_samples(since)
        peak = max((abs(v) for v in samples), default=0)
        if peak < AUDIBLE:
            raise stage_failure(f"{where} is silent (peak sample {peak})")
        pitch = rig.loudest_pitch(samples, rig.AUDIO_RATE)
        if not tones[0] <= pitch <= tones[1]:
            raise stage_failure(f"{where} sounds at {pitch:.0f} Hz, no tone of the synthetic drives")

    def expect_picture(self, shot, where):
        """Something is drawn (the whole-run scenario only: the second game's
        screens and the first game's attract and panels draw nothing yet)."""
        if self.through == "all" and lit_share(shot) < LIT_PICTURE:
            raise stage_failure(f"{where} shows nothing (screenshot {shot.path})")

    def stage_launcher(self):
        """A first start on an empty home: the main menu, both games to set up."""
        if self.through == "all":
            self.preset_race_laps()
        s = self.session = rig.session(self.program, self.home, self.artifacts, self.extra_env).start()
        s.wait_for_log(r"First frame presented")
        shot = s.wait_for_screen("main-menu", lambda im: white_pixels(im, MENU_SETUP[self.number]) > 100,
                                 what="the main menu's Setup button")
        self.settings_text_before = white_pixels(shot, MENU_SETTINGS[self.number])
        top_left = shot.pixel(10, 10)
        if not (top_left[2] > top_left[1] and max(top_left) < 80):
            raise stage_failure(f"the main menu's background is {top_left}")
        if os.path.exists(os.path.join(self.home, "data", "Tarvolt")):
            raise stage_failure("a new home folder already holds game data")

    def preset_race_laps(self):
        """The game's laps and difficulty setting of every track, and the
        display's multisampling, as a user would set them on the settings
        pages before the first start."""
        folder = os.path.join(self.home, "config", "Tarvolt")
        os.makedirs(folder, exist_ok=True)
        block, laps, difficulty = (("gameplay", RACE_LAPS, RACE_DIFFICULTY) if self.game == "ostrel" else
                                   ("gameplay.qrunvx", VENNIX_RACE_LAPS, VENNIX_RACE_DIFFICULTY))
        with open(os.path.join(folder, "tarvolt.toml"), "w") as f:
            f.write(f"[display]\nmsaa_samples = {RACE_MSAA_SAMPLES}\n\n")
            for track in range(1, 8):
                f.write(f'[{block}.track-{track}]\nlaps = {laps}\ndifficulty = {difficulty}\n\n')

    def stage_setup(self):
        """The wizard, its files chosen through the file dialog, the extraction."""
        s = self.session
        s.click_until(*MENU_SETUP[self.number], wizard_title_shows(self.number), "wizard-introduction")
        s.click(*WIZARD_NEXT)
        rows = FIRST_GAME_ROWS if self.number == 1 else SECOND_GAME_ROWS
        shot = s.wait_for_screen("wizard-files", lambda im: row_state(im, rows["drive"]) == "missing",
                                 what="the asset table with the drive missing")
        if self.number == 1:
            choices = [("drive", [self.drive("ostrel.raw")]),
                       ("roms", [self.drive(n) for n in ("audio.u62", "audio.u61", "audio.u53", "audio.u49")]),
                       ("drones", [self.drive("ostrel-drones.raw")])]
        else:
            choices = [("drive", [self.drive("vennix-kestine.raw")])]
        for row, files in choices:
            calls = len(s.dialog_calls())
            s.answer_dialog(*files)
            s.click(BROWSE_X, rows[row])
            shot = s.wait_for_screen(f"wizard-{row}-chosen", lambda im: row_state(im, rows[row]) == "valid",
                                     seconds=90, what=f"the {row} row accepted")
            if len(s.dialog_calls()) <= calls:
                raise stage_failure("Browse opened no file dialog")
            rig.expect_default_filter_shows(s.dialog_calls()[-1], files)
        if self.number == 1:
            # The four ROMs came in one dialog: every ROM row is accepted.
            for y in (263, 301, 339, 377):
                if row_state(shot, y) != "valid":
                    raise stage_failure(f"the ROM row at y={y} is {row_state(shot, y)}")
            s.click(*WIZARD_NEXT)  # to the storage page
        else:
            s.click(*WIZARD_NEXT)  # to the save data choice
            s.screenshot("wizard-save-data")
            s.click(*WIZARD_NEXT)  # to the storage page
        s.screenshot("wizard-storage")
        s.click(*WIZARD_NEXT)  # extract

        def done(im):
            left, right = (im.pixel(*p) for p in PROGRESS_BAR)
            return left == right and max(left) > 150
        s.wait_for_screen("wizard-done", done, seconds=180, what="the extraction's full progress bar")
        self.menu_shot = s.click_until(*WIZARD_DONE, lambda im: white_pixels(im, MENU_SETTINGS[self.number]) > max(
            100, 2 * self.settings_text_before), "main-menu-ready", what="the game's settings button enabled")
        folder = os.path.join(self.home, "data", "Tarvolt", "qrunos" if self.number == 1 else "qrunvxk")
        if not os.path.isdir(folder) or not os.listdir(folder):
            raise stage_failure(f"nothing was extracted into {folder}")
        with open(os.path.join(self.home, "config", "Tarvolt", "tarvolt.toml"), "rb") as f:
            settings = tomllib.load(f)
        key = "qor" if self.number == 1 else "qrunvx"
        if settings.get("assets", {}).get("setup_complete", {}).get(key) is not True:
            raise stage_failure(f"the settings do not record the setup: {settings.get('assets')}")

    def stage_game_start(self):
        """Start from the main menu: the session, its frames and its sound."""
        s = self.session
        s.click(*MENU_SETUP[self.number])
        # Taken before the start: the session's first sound may come before
        # the rig reads the log line that says it started.
        self.audio_mark = s.audio_mark()
        s.wait_for_log(rf"Runtime: Session of game {self.number} started", seconds=120)
        # The game's frames replace the launcher's: its menu is gone. The game
        # may well draw white where the buttons were (a bright attract screen),
        # so compare with the menu's own picture rather than look for white.
        x, top = MENU_SETUP[self.number]
        bottom = MENU_SETTINGS[self.number][1]
        s.wait_for_screen("game-frame", lambda im: im.differs_from(
            self.menu_shot, x - 120, top - 16, x + 120, bottom + 16, step=2) > 0.5,
                          what="the game's frame in place of the main menu")

    # -- the first game --------------------------------------------------------------

    def ostrel_mode(self, before, after, seconds=30):
        return self.session.wait_for_log(rf"Ostrel: game mode {before} -> {after}$", seconds=seconds)

    def ostrel_choice(self, before, after):
        """Waits for the game to leave the choice of mode BEFORE for mode
        AFTER, and checks by the log's own clock that a press did it, not the
        choice's timer: the mode changed within CHOICE_LIMIT seconds of the
        choice's start. (The program writes these lines out every few
        seconds: when the rig reads them says little of when they happened.)"""
        s = self.session
        s.wait_for_log(rf"Ostrel: game mode {before} -> {after}$", seconds=CHOICE_WAIT)
        log = s.log()
        started = re.findall(rf"^\[([\d:.]+)\] .*Ostrel: game mode \d+ -> {before}$", log, re.MULTILINE)
        left = re.findall(rf"^\[([\d:.]+)\] .*Ostrel: game mode {before} -> {after}$", log, re.MULTILINE)
        took = (clock_seconds(left[-1]) - clock_seconds(started[-1])) % 86400
        if not 0 <= took < CHOICE_LIMIT:
            raise stage_failure(f"mode {before} lasted {took:.1f} s: its timer ended it, not a press")

    def press_throttle(self, hold=0.4):
        s = self.session
        s.pedals(1.0)
        time.sleep(hold)
        s.pedals(0.0)

    def stage_ostrel_attract(self):
        """The attract runs by itself until a player comes: no game mode
        change, frames of the attract, its music."""
        s = self.session
        time.sleep(4)
        # Some attract steps are a black movie frame with the start prompt
        # alone: wait for a lit one (the whole run only, where the attract
        # draws its pictures) within a bound rather than judge one instant.
        if self.through == "all":
            s.wait_for_screen("attract", lambda im: lit_share(im) >= LIT_PICTURE, seconds=ATTRACT_PICTURE_WAIT,
                              what="a lit attract picture")
        else:
            s.screenshot("attract")
        if "Ostrel: game mode" in s.log():
            raise stage_failure("the attract left by itself:\n" + s.log()[-2000:])

    def stage_ostrel_attract_cycle(self):
        """One loop of the attract (logo, movies, high-score table, demo
        race): several different pictures in turn, and its music."""
        s = self.session
        pictures = []
        deadline = time.monotonic() + 240
        while len(pictures) < 4 and time.monotonic() < deadline:
            shot = s.screenshot("attract-cycle", keep=False)
            if lit_share(shot) > LIT_PICTURE and all(shot.differs_from(p) > 0.3 for p in pictures):
                shot.path = os.path.join(s.artifacts, f"attract-picture-{len(pictures)}.png")
                shot.save(shot.path)
                pictures.append(shot)
            time.sleep(2)
        if len(pictures) < 4:
            raise stage_failure(f"the attract showed {len(pictures)} different pictures in four minutes")
        if "Ostrel: game mode" in s.log():
            raise stage_failure("the attract left by itself")
        self.expect_sound(self.audio_mark, "the attract")

    def stage_ostrel_table_screen(self):
        """Radio held for more than 2 s jumps the attract to the table of
        track 2, over its demo race: rank digits down the left, names and
        times beside them once they have flown in."""
        s = self.session
        s.pad(("button", PAD_RADIO, 1))
        time.sleep(2.6)
        s.pad(("button", PAD_RADIO, 0))
        time.sleep(5)
        shot = s.screenshot("high-score-table")
        ranks = shot.count(*TABLE_RANKS, lambda c: c[0] > 200 and c[1] > 200 and c[2] < 80)
        texts = shot.count(*TABLE_TEXTS, lambda c: min(c) > 220)
        if ranks < 300 or texts < 600:
            raise stage_failure(f"the table shows {ranks} rank and {texts} text pixels (screenshot {shot.path})")

    def stage_ostrel_coin_start(self):
        """The accelerator starts a game (free play): the track select."""
        s = self.session
        # Held until the game starts: a tap can fall within one long frame
        # (the attract loading its demo race) and never be seen pressed.
        s.pedals(1.0)
        try:
            self.ostrel_mode(0, 4, seconds=PROMPT)
        finally:
            s.pedals(0.0)
        s.wait_for_screen("track-select", lambda im: lit_share(im) > 0.5,
                                            what="the track select scene")

    def stage_ostrel_track_select(self):
        """Steering moves over the tracks, view 1 chooses the mirrored track;
        the accelerator takes one: the car select."""
        s = self.session
        mark = s.audio_mark()
        time.sleep(1.5)  # the choice settles first
        s.steer(1.0)
        time.sleep(0.5)
        s.steer(TRACK_WHEEL)
        time.sleep(0.5)
        # Held over a frame or two: the game sees presses once a frame.
        s.pad(("button", PAD_VIEW1, 1))
        time.sleep(0.4)
        s.pad(("button", PAD_VIEW1, 0))
        time.sleep(0.3)
        self.press_throttle()
        s.steer(0.0)
        self.ostrel_choice(4, 6)
        s.wait_for_screen("car-select", lambda im: lit_share(im) > 0.5, what="the car select scene")
        self.expect_sound(mark, "the track select")

    def stage_ostrel_car_select(self):
        """The accelerator takes the car, then (the wheel to the left:
        manual) the gearbox: the race is prepared."""
        s = self.session
        mark = s.audio_mark()
        time.sleep(1.5)
        # Held for a while: on a loaded machine a frame of the freshly
        # loaded choice can outlast a short press, which is then never seen.
        self.press_throttle(CHOICE_PRESS)
        time.sleep(1.0)
        s.steer(-1.0)
        time.sleep(0.5)
        self.press_throttle(CHOICE_PRESS)
        try:
            self.ostrel_mode(6, 12, seconds=PROMPT)
        except stage_failure:
            # One press was lost all the same: the gearbox choice waits for
            # one more (the wheel still to the left).
            self.press_throttle(CHOICE_PRESS)
        self.ostrel_choice(6, 12)
        s.steer(0.0)
        self.expect_sound(mark, "the car select")

    def stage_ostrel_race(self):
        """A solo race, steered along the road until it ends: the countdown,
        the race with its HUD and engine sound, the end (a finish or the time
        running out: the name entry that follows tells them apart)."""
        s = self.session
        self.race_started = time.time()
        # The table as the race finds it (the game writes its own default
        # table on the first start): the name entry must add one entry.
        self.scores_before = self.high_score_tables()
        self.ostrel_mode(12, 14, seconds=60)
        setup = RACE_SETUP_LINE.search(s.wait_for_log(r"Ostrel: race on track .*$", seconds=10).group(0))
        if not setup or int(setup.group(2)) != TRACK_INDEX or not setup.group(3):
            raise stage_failure(f"the race is not the mirrored track {TRACK_INDEX}: {setup.group(0)}")
        if int(setup.group(4)) != RACE_LAPS or int(setup.group(5)) <= 0:
            raise stage_failure(f"the race has no laps to measure: {setup.group(0)}")
        self.lap_length = int(setup.group(5))
        # The countdown fades in from black: its first lit frame.
        countdown = s.wait_for_screen("countdown", lambda im: lit_share(im) >= LIT_PICTURE, seconds=15,
                                      what="the countdown's picture")
        self.ostrel_mode(14, 13, seconds=30)
        self.ostrel_mode(13, 8, seconds=10)
        racing_since = time.monotonic()
        time.sleep(GRID_WAIT)
        mark = s.audio_mark()
        s.pedals(RACE_THROTTLE)
        finish = r"Ostrel: game mode 8 -> 9$"

        def racing():
            # Checked while the car is steered on: a wheel left where it
            # was for the seconds a check takes puts the car off the road.
            hud = s.screenshot("race")
            self.expect_picture(hud, "the race")
            if hud.differs_from(countdown) < 0.05:
                raise stage_failure("the race shows the countdown's picture")
            self.expect_sound(mark, "the race", ENGINE_TONE_RANGE)
        span = MIRRORED_AHEAD_SPAN if setup.group(3) else AHEAD_SPAN
        if not self.steer_along_road(finish, seconds=RACE_SECONDS, check=(3, racing),
                                     aim=lambda shot: road_aim(shot, span), ahead_span=span):
            raise stage_failure(f"the race did not end within {RACE_SECONDS} s")
        # (A little over the race's own clock, which a loaded machine slows.)
        self.race_seconds = time.monotonic() - racing_since + 1
        print(f"the race was steered by {self.looks_per_second:.1f} looks a second, "
              f"with {self.aborts} aborts back to the road", flush=True)
        s.pedals(0.0)
        s.steer(0.0)
        self.expect_picture(s.screenshot("finish"), "the finish")
        self.expect_laps()

    def expect_laps(self):
        """Each lap the player finished: counted one after the other past the
        first, in a place among the race's cars, the progress at the line one
        lap further each time."""
        laps = [tuple(int(v) for v in m.groups()) for m in LAP_LINE.finditer(self.session.log())]
        if [lap[0] for lap in laps] != list(range(1, RACE_LAPS + 1)):
            raise stage_failure(f"the laps finished are {laps}, not 1 to {RACE_LAPS}")
        for lap, of, place, cars, _ in laps:
            if of != RACE_LAPS or cars != 8 or not 1 <= place <= cars:
                raise stage_failure(f"lap {lap}: place {place} of {cars} in a race of {of} laps")
        for before, after in zip(laps, laps[1:]):
            gained = after[4] - before[4]
            if abs(gained - self.lap_length) > 0.1 * self.lap_length:
                raise stage_failure(f"lap {after[0]} moved the progress on by {gained}, a lap is {self.lap_length}")
        print(f"the laps: {laps} (a lap is {self.lap_length})", flush=True)

    def steer_along_road(self, pattern, seconds, check=None, aim=road_aim, view=ROAD_VIEW, driver=None, speed=None,
                         limit=None, ahead_span=AHEAD_SPAN):
        """Drives along the road, the wheel turned toward its middle in each
        look, until PATTERN shows in the log (True), on the first game's
        road also until the game-over banner shows on the screen (True; the
        banner's screenshot is kept as self.game_over), or SECONDS have
        passed (False). CHECK, (seconds, function), runs once that far into
        the drive, before the race may have ended. AIM reads the road from
        the VIEW part of the screen, SPEED (when given) the car's speed,
        which the driver keeps to its limit; LIMIT (when given) sets that
        limit from the log before each look. A screenshot of the drive is
        kept now and then."""
        s = self.session
        started = time.monotonic()
        deadline = started + seconds
        kept = started
        driver = driver or road_driver()
        looks = 0
        self.aborts = 0
        self.game_over = None
        while time.monotonic() < deadline:
            if check is not None and time.monotonic() - started >= check[0]:
                check[1]()
                check = None
            log = s.log()
            if re.search(pattern, log, re.MULTILINE):
                break
            if limit is not None:
                driver.speed_limit = limit(log)
            s.require_running()
            # The first game's road is read from its rows alone, and a car
            # off it is put back with abort.
            first_game = view == ROAD_VIEW
            grabbed = (min(ahead_span[0], ROAD_SPAN[0]), max(ahead_span[1], ROAD_SPAN[1]))
            shot = rig.grab_rows(LOOK_ROWS, *grabbed) if first_game else None
            if shot is None:
                shot = s.screenshot("race-steered", keep=False, part=view)
            if first_game and game_over_showing(shot, BANNER_ROWS):
                over = s.screenshot("game-over")
                if game_over_showing(over):
                    self.game_over = over
                    break
            now = time.monotonic()
            if first_game and driver.wants_abort(road_share(shot), now):
                s.screenshot("off-road")
                s.steer(0.0)
                s.pad(("button", PAD_ABORT, 1))
                # Held over a frame or two: the game sees presses once a frame.
                time.sleep(0.4)
                s.pad(("button", PAD_ABORT, 0))
                self.aborts += 1
                continue
            wheel, throttle = driver.look(aim(shot), now)
            if speed is not None:
                throttle = driver.kept_to_limit(throttle, speed(shot))
            s.steer(wheel)
            s.pedals(throttle)
            looks += 1
            time.sleep(LOOK_PAUSE)
            if time.monotonic() - kept > 30:
                kept = time.monotonic()
                s.screenshot("race-steered")
        self.looks_per_second = looks / max(time.monotonic() - started, 1e-3)
        return self.game_over is not None or bool(re.search(pattern, s.log(), re.MULTILINE))

    def stage_ostrel_results_and_name(self):
        """The game-over banner, then the name entry over the attract (the
        race's time, the accelerator taking the letter under the wheel, the
        name growing on the screen; the entry ends on its timer): the table
        is saved holding one new entry, the name and the race's time."""
        s = self.session
        self.race_end_log = len(s.log())
        if self.game_over is None:
            # The race's end was read from the log: the banner may still show.
            s.wait_for_screen("game-over", game_over_showing, seconds=GAME_OVER_SECONDS,
                              what="the game-over banner")
        self.ostrel_mode(9, 10, seconds=30)
        self.ostrel_mode(10, 11, seconds=30)
        self.ostrel_mode(11, 0, seconds=30)
        # The game says how the race's time placed: without a name entry the
        # attract's own table screen would pass for one below.
        placed = s.wait_for_log(r"Ostrel: race time \d+ ms on track \d+ .*$", seconds=10).group(0)
        if not placed.endswith(": name entry"):
            raise stage_failure(f"no name entry: {placed}")
        try:
            entry = s.wait_for_screen("name-entry", lambda im: im.count(*ENTRY_TIME, white_text) >= ENTRY_TIME_PIXELS,
                                      seconds=15, what="the name entry with the race's time")
        except stage_failure as failure:
            raise stage_failure(f"{failure} (did the race place the player?)") from None
        if entry.count(*ENTRY_NAME, entered_red) >= ENTRY_NAME_PIXELS:
            raise stage_failure(f"the name entry shows a name before any was entered ({entry.path})")
        # The name entry's demo race runs on the raced track, not mirrored.
        demo = s.wait_for_log(r"Ostrel: demo race on track \d+.*$", seconds=10, after=self.race_end_log).group(0)
        match = RACE_SETUP_LINE.search(demo)
        if not match or int(match.group(2)) != TRACK_INDEX or match.group(3) or int(match.group(5)) <= 0:
            raise stage_failure(f"the demo race after the mirrored race is {demo}")
        for _ in range(NAME_LETTERS):
            self.press_throttle()
            time.sleep(0.6)
        s.wait_for_screen("name-entered", lambda im: im.count(*ENTRY_NAME, entered_red) >= ENTRY_NAME_PIXELS,
                          seconds=10, what="the entered name")
        self.high_scores = self.wait_for_saved("highscores.bin", since=self.race_started, seconds=NAME_ENTRY_SECONDS)
        added = placed_entries(self.scores_before, read_high_scores(self.high_scores))
        if len(added) != 1:
            raise stage_failure(f"the saved tables gained {added}, not one entry")
        table, (race_ms, name) = added[0]
        if name != NAME_LETTER * NAME_LETTERS or not FASTEST_MS <= race_ms <= self.race_seconds * 1000:
            raise stage_failure(f"the new entry of table {table} is {name!r} in {race_ms} ms "
                                f"(the race took {self.race_seconds:.1f} s)")

    def high_score_tables(self):
        """The saved high-score tables now (none before the first save)."""
        for folder, _, names in os.walk(os.path.join(self.home, "config", "Tarvolt")):
            if "highscores.bin" in names:
                return read_high_scores(os.path.join(folder, "highscores.bin"))
        return []

    def wait_for_saved(self, name, since, seconds):
        deadline = time.monotonic() + seconds
        while True:
            try:
                return self.saved_file(name, since)
            except stage_failure:
                self.session.require_running()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.5)

    def stage_ostrel_saved_after_restart(self):
        """After a restart, the high-score file holds what the race saved
        (the session's load left it as it was), and the attract runs its
        loop with its music."""
        s = self.session
        status = s.stop()
        if status != 0:
            raise stage_failure(f"the program ended with {status}")
        s.start("--qor")
        s.wait_for_log(r"Runtime: Session of game 1 started", seconds=120)
        # The sound device writes its file afresh in each run, before the
        # session starts: all of it is this run's, from the first tick's tune
        # on (which may end before the rig reads the line above).
        self.audio_mark = 0
        with open(self.high_scores, "rb") as f:
            after = f.read()
        if after != self.high_score_bytes:
            raise stage_failure("the high-score file changed over the restart")
        self.stage_ostrel_attract_cycle()

    def saved_file(self, name, since):
        """The save file NAME under the settings folder, written since SINCE."""
        for folder, _, names in os.walk(os.path.join(self.home, "config", "Tarvolt")):
            if name in names:
                path = os.path.join(folder, name)
                if os.path.getmtime(path) < since:
                    raise stage_failure(f"{path} was not written by the race")
                with open(path, "rb") as f:
                    self.high_score_bytes = f.read()
                return path
        raise stage_failure(f"no {name} was saved")

    # -- the second game ---------------------------------------------------------------

    def vennix_state(self, before, after, seconds=PROMPT):
        return self.session.wait_for_log(rf"Vennix: state {before} -> {after}$", seconds=seconds)

    def leave_vennix_attract(self):
        """Taps the accelerator until the selection starts. The pedal is
        read once a frame and the attract's first frames can be long (its
        movies and pictures load on a busy machine): a tap that falls within
        one is never seen, so it is repeated. Held instead, it would carry
        into the sign-in and be taken as a choice there."""
        for attempt in range(3):
            self.press_throttle()
            try:
                return self.vennix_state(0, 4, seconds=PROMPT if attempt == 2 else 3)
            except stage_failure:
                if attempt == 2:
                    raise

    def stage_vennix_attract(self):
        """The attract runs by itself until a player comes."""
        s = self.session
        time.sleep(4)
        if "Vennix: state" in s.log():
            raise stage_failure("the attract left by itself:\n" + s.log()[-2000:])
        self.expect_picture(s.screenshot("attract"), "the attract")

    def stage_vennix_sign_in(self):
        """The accelerator leaves the attract for the selection; a player's
        number on the keypad signs them in (the program remembers it)."""
        s = self.session
        # (Only before the first sign-in: the soak's later races sign in again.)
        if self.first_sign_in and self.remembered_player() == "".join(SECOND_GAME_PLAYER):
            raise stage_failure("the player is remembered before signing in")
        self.first_sign_in = False
        self.leave_vennix_attract()
        time.sleep(1.5)
        mark = s.audio_mark()
        s.key(*SECOND_GAME_PLAYER, "Return")
        time.sleep(1.0)
        self.expect_sound(mark, "the keypad")
        self.expect_picture(s.screenshot("signed-in"), "the sign-in")

    def stage_vennix_choices(self):
        """Track (reverse held: a solo race), then car (radio held, view 2
        switches the drones off) and gearbox, each taken with the accelerator
        (the automatic gearbox, the wheel turned left): the race starts."""
        s = self.session
        s.pad(("button", PAD_REVERSE, 1))
        time.sleep(0.4)
        self.press_throttle()
        mark = s.audio_mark()
        self.vennix_state(4, 6)
        s.pad(("button", PAD_REVERSE, 0))
        self.expect_picture(s.screenshot("car-select"), "the car select")
        s.pad(("button", PAD_RADIO, 1))
        time.sleep(0.4)
        s.pad(("button", PAD_VIEW2, 1))
        time.sleep(0.4)
        s.pad(("button", PAD_VIEW2, 0), ("button", PAD_RADIO, 0))
        time.sleep(1.1)
        self.press_throttle()
        # The car is taken: the wheel turns to the automatic half, and the
        # game's steering filter follows it before the press.
        time.sleep(1.0)
        s.steer(VENNIX_GEARBOX_WHEEL)
        time.sleep(1.0)
        self.press_throttle()
        self.vennix_state(6, 16)
        s.steer(0.0)
        self.expect_sound(mark, "the selection")

    def stage_vennix_remembered(self):
        """The signed-in player is remembered in the settings on the way out
        (once the solo race has loaded: its load is under way at once)."""
        s = self.session
        self.vennix_state(12, 14, seconds=120)
        if s.stop() != 0:
            raise stage_failure("the program did not end cleanly")
        pin = self.remembered_player()
        if pin != "".join(SECOND_GAME_PLAYER):
            raise stage_failure(f"the remembered player is {pin!r}")

    def config(self):
        return os.path.join(self.home, "config", "Tarvolt")

    def remembered_player(self):
        with open(os.path.join(self.home, "config", "Tarvolt", "tarvolt.toml"), "rb") as f:
            settings = tomllib.load(f)
        return settings.get("gameplay", {}).get("qrunvx", {}).get("last_player_profile_pin")

    def stage_vennix_race(self):
        """A solo race to its finish: loading, countdown, racing with HUD and
        sound, the finish, the car braked to a stop."""
        s = self.session
        self.race_started = time.time()
        # This race's lines of the log start here (an earlier race's lines
        # say the same things).
        self.race_log_from = len(s.log())
        self.players_before = vennix_player_files(self.config())
        self.vennix_state(16, 12, seconds=60)
        self.vennix_state(13, 8, seconds=120)
        mark = s.audio_mark()
        s.pedals(RACE_THROTTLE)
        # The cars leave the grid a moment after the race starts: the wheel
        # stays straight until the road ahead moves.
        grid = s.screenshot("grid", keep=False, part=VENNIX_ROAD_VIEW)
        s.wait_for_screen("rolling", lambda im: im.differs_from(grid, *VENNIX_STILL_PART, step=2) > 0.2,
                          seconds=30, what="the car rolling off the grid", part=VENNIX_ROAD_VIEW)
        # The d-pad's view buttons, each tapped (down and up written at
        # once): the bumper view, then back to the chase view the wheel is
        # steered by. The log says each change (checked with the results).
        for button in (PAD_VIEW1, PAD_VIEW3):
            s.pad(("button", button, 1), ("button", button, 0))
            time.sleep(1.0)

        def racing():
            # Checked while the car is steered on, as in the first game.
            self.expect_picture(s.screenshot("race"), "the race")
            self.expect_sound(mark, "the race", ENGINE_TONE_RANGE)
        if not self.steer_along_road(VENNIX_RACE_END.pattern + r"|Vennix: state 8 -> 9$", seconds=VENNIX_RACE_SECONDS,
                                     check=(3, racing), aim=vennix_road_aim, view=VENNIX_ROAD_VIEW, speed=vennix_speed,
                                     limit=self.vennix_speed_limit,
                                     driver=road_driver(VENNIX_WHEEL_LIMIT, VENNIX_THROTTLE, VENNIX_WHEEL_RATE,
                                                        VENNIX_FIRST_LIMIT)):
            raise stage_failure(f"the race did not end within {VENNIX_RACE_SECONDS} s")
        print(f"the race was steered by {self.looks_per_second:.1f} looks a second", flush=True)
        # Finished, the race ends once the cars have stopped.
        s.pedals(0.0, brake=1.0)
        s.steer(0.0)
        self.vennix_state(8, 9, seconds=60)
        s.pedals(0.0)
        # The end's overlay over the world, before the results table. The
        # world stays drawn behind it while the car is on the road; one that
        # fell off shows black. Both are said, not failed: the steered car
        # does not yet keep to the road to the end every time, and the
        # overlay may have given way to the table by the time of the look.
        shot = s.screenshot("race-end")
        world = shot.count(*RESULTS_WORLD, lambda c: max(c) > 40, step=8) / (
            ((RESULTS_WORLD[2] - RESULTS_WORLD[0]) // 8) * ((RESULTS_WORLD[3] - RESULTS_WORLD[1]) // 8))
        print(f"the race's end shows the world over {world:.0%} of its part of the screen and "
              f"{results_overlay_pixels(shot)} pixels of the end's green line", flush=True)

    def vennix_speed_limit(self, log):
        """The speed to keep to with LOG (the whole log) read: faster until
        this race's first checkpoint is passed."""
        passed = VENNIX_CHECKPOINT.search(log, self.race_log_from)
        return VENNIX_SPEED_LIMIT if passed else VENNIX_FIRST_LIMIT

    def expect_vennix_checkpoints(self):
        """The log says the race passed its checkpoints one by one from the
        first, and how it ended: the player's finish, or the time running
        out with as many checkpoints passed as were said."""
        s = self.session
        # The end's line was written before the state change that ended the
        # steering; it is waited for in case the log reached its file late.
        s.wait_for_log(VENNIX_RACE_END.pattern, seconds=10, after=self.race_log_from)
        log = s.log()[self.race_log_from:]
        # The last: a car still rolling when the time ran out may pass a
        # checkpoint, whose time lets the race go on.
        end = list(VENNIX_RACE_END.finditer(log))[-1]
        passed = [(int(n), int(of), float(at)) for n, of, at in VENNIX_CHECKPOINT.findall(log)]
        start = VENNIX_RACE_START.search(log)
        print(f"{start.group(0) if start else 'no race start'}: the race passed the checkpoints {passed}; "
              f"its end: {end.group(0)!r}", flush=True)
        if not start or float(start.group(2)) < VENNIX_SOLO_CLOCK:
            raise stage_failure(f"the race is no solo race without drones: {start.group(0) if start else None!r}")
        if not passed:
            raise stage_failure(f"the race passed no checkpoint; its end: {end.group(0)!r}")
        if [n for n, _, _ in passed] != list(range(1, len(passed) + 1)):
            raise stage_failure(f"the checkpoints were not passed one by one from the first: {passed}")
        if end.group(1) is not None:
            raise stage_failure(f"the race's time ran out before the finish: {end.group(0)!r}, passed {passed}")
        if len(passed) != passed[0][1]:
            raise stage_failure(f"the race finished past other checkpoints than it has: {passed}")
        self.vennix_track = int(start.group(1)) - 1
        self.vennix_finish_ms = round(float(end.group(3)) * 1000)

    def stage_vennix_results(self):
        """Results with the player's record; the profiles, the fast-time
        lists and the player's ghost (a race without drones) written by the
        race."""
        s = self.session
        # (Checked here, with the results: a soak notes what fails in them.)
        self.expect_vennix_checkpoints()
        self.vennix_state(9, 10, seconds=30)
        shot = s.wait_for_screen("results", lambda im: min(results_heading_pixels(im)) >= RESULTS_HEADING_PIXELS,
                                 seconds=30, what="the results table's headings")
        self.expect_picture(shot, "the results")
        written = {}
        for folder, _, names in os.walk(os.path.join(self.home, "config", "Tarvolt", "qrunvx")):
            for name in names:
                if os.path.getmtime(os.path.join(folder, name)) >= self.race_started:
                    written[name] = os.path.join(folder, name)
        for name in ("players.rwm", "scores.rwm"):
            if name not in written:
                raise stage_failure(f"{name} was not written by the race: {sorted(written)}")
        # The race ran without drones: the player's finished lap is recorded
        # as a ghost of the track.
        if not any(name.startswith("phan") for name in written):
            raise stage_failure(f"the finished race without drones wrote no ghost file: {sorted(written)}")
        if player_files.check(self.config()) != 0:
            raise stage_failure("the saved player files fail the reader's checks (printed above)")
        # The race counts on the player's profile with the miles it drove.
        number = "".join(SECOND_GAME_PLAYER)
        players, entries = self.players_after = vennix_player_files(self.config())
        before = self.players_before[0].get(number, (0, 0))
        if number not in players:
            raise stage_failure(f"no profile of player {number} was saved: {sorted(players)}")
        races, mileage = players[number]
        if races != before[0] + 1 or mileage <= before[1]:
            raise stage_failure(f"player {number}'s profile went from {before} to {(races, mileage)} (races, mileage)")
        self.expect_vennix_entered(list(players).index(number), mileage)
        # No fast time is lost but the player's own, each replaced by the
        # player's better one of its list; the race added some (its miles at
        # least), each of them the player's (entries name a profile by its
        # place in the players file).
        place = list(players).index(number)
        added = entries - self.players_before[1]
        lost = {e for e in self.players_before[1] - entries
                if e[3] != place or not any(a[0] == e[0] and a[3] == place for a in added)}
        if lost:
            raise stage_failure(f"the fast-time list lost {sorted(lost)}")
        if not added or any(entry[3] != place for entry in added):
            raise stage_failure(f"the race added {sorted(added)} to the fast-time list, not entries of "
                                f"player {number} (profile {place})")
        print(f"player {number}: {races} races, mileage {mileage}; fast times "
              f"{sorted(entries - self.players_before[1])} added", flush=True)
        self.expect_vennix_gears_and_views()
        with open(written["players.rwm"], "rb") as f:
            self.players_bytes = f.read()

    def expect_vennix_entered(self, place, mileage):
        """The race's time and lap are this cabinet's latest results of the
        race-time and best-lap lists of its track ("Solo"), ranked there for
        the player (profile PLACE) too; its mileage is the "Miles" list's;
        no other list keeps a pending result; and the results showed the new
        bests the race set."""
        pending = vennix_pending_entries(self.config())
        laps = 6 * self.vennix_track
        print(f"the lists' latest results: {pending}", flush=True)
        for at, what in ((laps, "best lap"), (laps + 1, "race time")):
            got = pending.get(at)
            if got is None or got[2] != place or abs(got[1] - self.vennix_finish_ms) > 10:
                raise stage_failure(f"the {what} list of the race's track holds {got} as its latest result, not "
                                    f"the race's {self.vennix_finish_ms} ms of profile {place}")
            ranked = [e for e in self.players_after[1] if e[0] == at and e[3] == place]
            if not any(e[2] == got[1] for e in ranked):
                raise stage_failure(f"the {what} list of the race's track ranks {ranked} for profile {place}, "
                                    f"not the race's {got[1]} ms")
        if pending.get(VENNIX_OVERALL_LIST, (0, 0, 0))[1:] != (mileage, place):
            raise stage_failure(f"the miles list's latest result is {pending.get(VENNIX_OVERALL_LIST)}, "
                                f"not the player's {mileage} miles")
        stale = sorted(set(pending) - {laps, laps + 1, laps + 2, VENNIX_OVERALL_LIST})
        if stale:
            raise stage_failure(f"lists the race gave nothing keep a latest result: {stale} ({pending})")
        bests = VENNIX_NEW_BESTS.search(self.session.log()[self.race_log_from:])
        if not bests or bests.groups() != (str(self.vennix_track + 1), "true", "true"):
            raise stage_failure(f"the results show no new best race time and lap: {bests.group(0) if bests else None!r}")

    def expect_vennix_gears_and_views(self):
        """The race's log: the automatic gearbox took the player's car above
        first gear, and the d-pad's taps changed the view to 1 and back to 3."""
        log = self.session.log()
        gears = [int(g) for g in re.findall(r"Vennix: player gear (-?\d+)$", log, re.MULTILINE)]
        crashes = re.findall(r"Vennix: car 0 crashed at \(.*\)$", log, re.MULTILINE)
        print(f"the player's car took the gears {sorted(set(gears))} and crashed {len(crashes)} times "
              f"(a crash puts it back on the road)", flush=True)
        if max(gears, default=0) < 2:
            raise stage_failure(f"the player's car never left first gear (gears {gears})")
        # This race's changes only: an earlier race (of a soak run) may have
        # ended in the crash view, and a signed-in player's race starts in
        # the view stored for the track, which is not always the chase view.
        views = re.findall(r"Vennix: view (\d+) -> (\d+)$", log[self.race_log_from:], re.MULTILINE)
        to_bumper = next((k for k, (_, to) in enumerate(views) if to == "1"), None)
        if to_bumper is None or ("1", "3") not in views[to_bumper:]:
            raise stage_failure(f"the d-pad did not change the view to 1 and back to 3: {views}")

    def stage_vennix_saved_after_restart(self):
        """After a restart the player signs in again and the saved profile is
        the one read: it is not written back unchanged, and the stats show."""
        s = self.session
        if s.stop() != 0:
            raise stage_failure("the program did not end cleanly")
        s.start("--vennix")
        s.wait_for_log(r"Runtime: Session of game 2 started", seconds=120)
        time.sleep(2)
        self.leave_vennix_attract()
        time.sleep(1.5)
        s.key(*SECOND_GAME_PLAYER, "Return")
        time.sleep(2)
        self.expect_picture(s.screenshot("stats-after-restart"), "the signed-in player's stats")
        # The profile signed in is the one the race saved: its race count
        # and mileage are those of the results.
        number = "".join(SECOND_GAME_PLAYER)
        found = vennix_player_files(self.config())[0].get(number)
        if found != self.players_after[0][number]:
            raise stage_failure(f"after the restart player {number}'s profile reads {found}, "
                                f"not the saved {self.players_after[0][number]}")

    # -- running -------------------------------------------------------------------

    def stages(self, through):
        shared = ["launcher", "setup", "game_start"]
        if self.game == "ostrel":
            front_end = ["ostrel_attract", "ostrel_coin_start", "ostrel_track_select", "ostrel_car_select"]
            later = ["ostrel_attract_cycle", "ostrel_race", "ostrel_results_and_name",
                     "ostrel_saved_after_restart"]
            # The whole attract loop comes before a player starts.
            if through == "all":
                front_end = ["ostrel_attract", "ostrel_table_screen", "ostrel_attract_cycle"] + front_end[1:]
                later = later[1:]
        else:
            front_end = ["vennix_attract", "vennix_sign_in", "vennix_choices"]
            if through != "all":
                front_end.append("vennix_remembered")
            later = ["vennix_race", "vennix_results", "vennix_saved_after_restart"]
        return shared + front_end + (later if through == "all" else [])

    def run(self, through):
        # Only this run's screenshots: an earlier run's would mix with them.
        shutil.rmtree(self.artifacts, ignore_errors=True)
        with rig.home_folder() as self.home:
            try:
                for stage in self.stages(through):
                    started = time.monotonic()
                    getattr(self, "stage_" + stage)()
                    self.check_log()
                    self.passed.append(stage)
                    print(f"stage {stage}: passed ({time.monotonic() - started:.1f} s)", flush=True)
                if self.session.process is not None and self.session.stop() != 0:
                    raise stage_failure("the program did not end cleanly:\n" + self.session.output()[-3000:])
                self.check_log()
            except BaseException:
                print(f"stages passed: {self.passed}", flush=True)
                if self.session is not None:
                    self.session.stop()
                    print("the log's end:\n" + self.session.log()[-4000:], flush=True)
                raise
            finally:
                # The logs of every start stay beside the screenshots.
                shutil.copytree(os.path.join(self.home, "state", "Tarvolt", "logs"),
                                os.path.join(self.artifacts, "logs"), dirs_exist_ok=True)

    def check_log(self):
        problems = self.session.problems()
        if problems:
            raise stage_failure("the log or the validation layer reported:\n" + "\n".join(problems[:20]))


def main(argv):
    program, drives, artifacts, game, through = argv[1:6]
    if game not in ("ostrel", "vennix") or through not in ("front_end", "all"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        scenario(program, drives, artifacts, game, through).run(through)
    except stage_failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    print(f"{game}: every stage through {through} passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

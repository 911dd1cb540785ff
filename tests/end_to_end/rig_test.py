#!/usr/bin/env python3
"""The rig's own reading of what the program leaves: the pitch of captured
sound and the screenshots it keeps."""
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rig  # noqa: E402
import game_scenarios  # noqa: E402
import soak  # noqa: E402

RATE = 44100


def tone(hz, count, level=9000):
    return [int(level * math.sin(2 * math.pi * hz * k / RATE)) for k in range(count)]


class loudest_pitch(unittest.TestCase):
    def test_a_tone_among_silence_and_quieter_sound_gives_its_pitch(self):
        for hz in (225, 441, 1050, 2400):
            # Silence, a quiet tone an octave down, the loud tone, silence.
            samples = [0] * 9000 + tone(hz / 2, 9000, level=800) + tone(hz, 12000) + [0] * 5000
            self.assertAlmostEqual(rig.loudest_pitch(samples, RATE), hz, delta=hz * 0.03)

    def test_noise_and_silence_give_no_tone_of_the_drives(self):
        random.seed(7)
        noise = [random.randint(-9000, 9000) for _ in range(20000)]
        self.assertGreater(rig.loudest_pitch(noise, RATE), 5000)
        self.assertEqual(rig.loudest_pitch([0] * 20000, RATE), 0)
        self.assertEqual(rig.loudest_pitch([], RATE), 0)


class screenshot_files(unittest.TestCase):
    def test_a_saved_screenshot_reads_back_pixel_for_pixel(self):
        width, height = 37, 5  # rows of an odd length
        pixels = bytes((x * 7 + y * 31 + c * 101) % 256 for y in range(height) for x in range(width) for c in range(3))
        shot = rig.image(width, height, pixels, None)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "shot.png")
            shot.save(path)
            read = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        self.assertEqual(read, pixels)
        self.assertEqual(shot.pixel(36, 4), tuple(pixels[-3:]))


class file_dialogs(unittest.TestCase):
    def test_a_file_the_default_filter_hides_fails_the_stage(self):
        with tempfile.TemporaryDirectory() as home:
            s = rig.session("/bin/false", home, os.path.join(home, "artifacts"))
            # As SDL calls the chooser, filters and all.
            subprocess.run([os.path.join(s.tools, "zenity"), "--file-selection", "--separator=\n",
                            "--file-filter=CHD or Raw Hard Drive | *.chd *.raw *.bin", "--file-filter=All Files | *"],
                           check=True, capture_output=True)
            subprocess.run([os.path.join(s.tools, "zenity"), "--file-selection"], check=True, capture_output=True)
            filtered, bare = s.dialog_calls()
        self.assertEqual(filtered[1], "--separator=\n")
        cases = (("/d/ostrel.raw", None), ("/d/vennix-halvern.chd", None), ("/d/ostrel.img", "hides /d/ostrel.img"),
                 ("/d/ostrel.RAW", "hides"), ("/d/raw", "hides"))
        for path, failure in cases:
            with self.subTest(path=path):
                if failure is None:
                    rig.expect_default_filter_shows(filtered, [path])
                else:
                    with self.assertRaisesRegex(rig.stage_failure, failure):
                        rig.expect_default_filter_shows(filtered, [path])
        with self.assertRaisesRegex(rig.stage_failure, "without a filter"):
            rig.expect_default_filter_shows(bare, ["/d/ostrel.raw"])


def road_view(marks, width=1280, height=800):
    """A grey road filling the view, with yellow MARKS (left, top, right,
    bottom) drawn on it."""
    pixels = bytearray(bytes((88, 88, 96)) * (width * height))
    for left, top, right, bottom in marks:
        for y in range(top, bottom):
            for x in range(left, right):
                at = (y * width + x) * 3
                pixels[at:at + 3] = bytes((230, 200, 40))
    return rig.image(width, height, bytes(pixels), None)


def check_aim(test, aim, sign, least):
    """AIM is None (SIGN None), about 0 (SIGN 0), or at least LEAST to the SIGN side."""
    if sign is None:
        test.assertIsNone(aim)
    elif sign == 0:
        test.assertAlmostEqual(aim, 0.0, delta=0.01)
    else:
        test.assertGreater(aim * sign, least)


class road_steering(unittest.TestCase):
    def test_the_wheel_turns_toward_the_centre_line(self):
        ahead = (222, 268)  # the rows above the car's roof
        below = (560, 800)  # the rows under it
        cases = [
            # (marks, expected sign of the aim; None: the line is not seen)
            ([(636, *ahead[:1], 644, ahead[1]), (600, below[0], 680, below[1])], 0),
            ([(896, ahead[0], 904, ahead[1]), (760, below[0], 840, below[1])], 1),
            ([(376, ahead[0], 384, ahead[1]), (440, below[0], 520, below[1])], -1),
            # Seen only below the car (it hides the line ahead), to the left.
            ([(300, below[0], 380, below[1])], -1),
            # A yellow band too wide for the line (a HUD sign), and yellow
            # beside the road's span (the HUD's digits): no line.
            ([(400, ahead[0], 800, ahead[1]), (1200, 300, 1260, 700)], None),
            ([], None),
        ]
        for marks, sign in cases:
            with self.subTest(marks=marks):
                check_aim(self, game_scenarios.road_aim(road_view(marks)), sign, 0.1)

    def test_a_grabbed_part_of_the_display_reads_by_display_coordinates(self):
        marks = [(896, 222, 904, 268), (760, 560, 840, 800)]
        whole = road_view(marks)
        left, top, right, bottom = 280, 222, 1150, 800
        rows = [whole.pixels[(y * whole.width + left) * 3:(y * whole.width + right) * 3] for y in range(top, bottom)]
        part = rig.image(right - left, bottom - top, b"".join(rows), None, left, top)
        self.assertEqual(part.pixel(900, 230), (230, 200, 40))
        self.assertEqual(game_scenarios.road_aim(part), game_scenarios.road_aim(whole))
        # Only the rows the driver reads, as its looks grab them.
        some = game_scenarios.ROAD_ROWS
        sparse = rig.image(right - left, len(some), b"".join(rows[y - top] for y in some), None, left, some[0], some)
        self.assertEqual(sparse.pixel(900, 230), (230, 200, 40))
        self.assertEqual(sparse.pixel(700, some[-1]), whole.pixel(700, some[-1]))
        self.assertEqual(game_scenarios.road_aim(sparse), game_scenarios.road_aim(whole))
        self.assertEqual(game_scenarios.road_share(sparse), game_scenarios.road_share(whole))

    def test_a_lost_line_eases_the_wheel_back_and_a_far_one_turns_it_fully(self):
        self.assertEqual(game_scenarios.steering_toward(None, 0.8), 0.4)
        self.assertEqual(game_scenarios.steering_toward(None, -0.5), -0.25)
        self.assertEqual(game_scenarios.steering_toward(3.0, 0.0), 1.0)
        self.assertEqual(game_scenarios.steering_toward(-3.0, 0.0), -1.0)
        self.assertEqual(game_scenarios.steering_toward(0.25, -1.0), 0.25)


def slanted_dashes(at_row, slope, phase, row=64, rows=(0, 140), dash=16, width=6):
    """Marks of a dashed line crossing ROW at AT_ROW and moving SLOPE pixels
    across a row down, its dashes DASH rows long from PHASE."""
    return [(round(at_row + slope * (y - row)), y, round(at_row + slope * (y - row)) + width, y + 1)
            for y in range(*rows) if ((y + phase) // dash) % 2 == 0]


class second_game_road_steering(unittest.TestCase):
    def test_the_line_is_read_where_it_crosses_one_row_whichever_dashes_show(self):
        # A slanted line's dashes at every phase: an average over the rows
        # that show it would move with them, the fitted crossing does not.
        row = game_scenarios.VENNIX_LINE_ROW
        for at_row, slope in ((150, -1.3), (400, -0.4), (520, 0.0)):
            for phase in range(0, 32, 5):
                with self.subTest(at_row=at_row, slope=slope, phase=phase):
                    shot = road_view(slanted_dashes(at_row, slope, phase))
                    x = game_scenarios.line_at_row(shot, game_scenarios.VENNIX_LINE_ROWS,
                                                   game_scenarios.VENNIX_LINE_WIDEST,
                                                   game_scenarios.VENNIX_LINE_SPAN, row)
                    self.assertAlmostEqual(x, at_row + 3, delta=2)

    def test_the_wheel_turns_toward_the_line_from_its_place(self):
        place = game_scenarios.VENNIX_LINE_PLACE
        cases = [
            # (marks, expected sign of the aim; None: not seen)
            (slanted_dashes(place - 3, -0.5, 0), 0),
            (slanted_dashes(place + 120, -0.5, 0), 1),
            (slanted_dashes(place - 200, -0.5, 7), -1),
            # Seen on one row only: no line to fit.
            ([(300, 10, 306, 11)], None),
            # Yellow too wide for the line (a HUD sign), and past the span
            # (the HUD's digits over the middle).
            ([(100, 0, 400, 130)], None),
            ([(600, 0, 606, 130)], None),
            ([], None),
        ]
        for marks, sign in cases:
            with self.subTest(marks=marks[:2]):
                check_aim(self, game_scenarios.vennix_road_aim(road_view(marks)), sign, 0.05)


def drive_font_digits():
    """The synthetic drive's 5 x 7 digit rows, read from its writer's own
    table (not from the reader's copy)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "synthetic", "pictures.cpp")
    with open(path) as f:
        text = f.read()
    found = re.findall(r"\{'(\d)', \{([^}]*)\}\}", text)
    return {d: [int(v, 16) for v in rows.split(",")] for d, rows in found}


def speedometer(text, dx=0, dy=0, width=1280, height=200):
    """The race HUD's speed TEXT as the game draws it (yellow font pixels 4
    wide with a dark gap), its first digit at the HUD's place moved by (DX, DY)."""
    digits = drive_font_digits()
    pixels = bytearray(width * height * 3)
    x0, y0 = game_scenarios.VENNIX_SPEED_AT
    size = game_scenarios.VENNIX_SPEED_PIXEL
    for k, d in enumerate(text):
        left = x0 + dx + round(k * game_scenarios.VENNIX_SPEED_PITCH)
        for r, bits in enumerate(digits[d]):
            for c in range(5):
                if not (bits >> (4 - c)) & 1:
                    continue
                for y in range(y0 + dy + r * size, y0 + dy + r * size + size):
                    for x in range(left + c * size, left + c * size + size - 1):
                        at = (y * width + x) * 3
                        pixels[at:at + 3] = bytes((255, 255, 0))
    return rig.image(width, height, bytes(pixels), None)


class second_game_speedometer(unittest.TestCase):
    def test_the_speed_is_read_wherever_the_hud_shakes(self):
        for speed in (0, 7, 49, 55, 104, 118, 386):
            for dx, dy in ((0, 0), (-5, -4), (6, 2), (3, 6)):
                with self.subTest(speed=speed, dx=dx, dy=dy):
                    shot = speedometer(f"{speed:03d}", dx, dy)
                    self.assertEqual(game_scenarios.vennix_speed(shot), speed)

    def test_a_screen_without_the_digits_has_no_speed(self):
        for shot in (rig.image(1280, 200, bytes(1280 * 200 * 3), None), road_view([(560, 30, 700, 84)]),
                     speedometer("055", dx=40)):
            with self.subTest(shot=shot):
                self.assertIsNone(game_scenarios.vennix_speed(shot))

    def test_the_throttle_eases_off_toward_the_speed_limit(self):
        driver = game_scenarios.road_driver(0.2, 0.5, 0.2, speed_limit=55)
        band = game_scenarios.VENNIX_SPEED_BAND
        for speed, throttle in ((None, 0.5), (0, 0.5), (55 - band, 0.5), (55 - band / 2, 0.25), (55, 0.0),
                                (120, 0.0)):
            with self.subTest(speed=speed):
                self.assertAlmostEqual(driver.kept_to_limit(0.5, speed), throttle)
        self.assertEqual(game_scenarios.road_driver(0.2, 0.5).kept_to_limit(0.5, 120), 0.5, "no limit")


class centre_line_rows(unittest.TestCase):
    def test_a_row_read_in_bulk_finds_the_pixels_the_colour_test_finds(self):
        # Levels at each threshold and beside it, in every channel, and
        # random colours; a part of the display that starts off the origin.
        random.seed(3)
        edges = (0, 99, 100, 101, 139, 140, 141, 169, 170, 171, 255)
        colours = [(r, g, b) for r in edges for g in edges for b in edges]
        colours += [tuple(random.randrange(256) for _ in range(3)) for _ in range(2000)]
        width, left, top = len(colours) + 7, 40, 300
        pixels = bytes(v for colour in colours + [(0, 0, 0)] * 7 for v in colour)
        shot = rig.image(width, 1, pixels, None, left, top)
        # Spans inside the shot, and reaching past both of its ends (only
        # what the shot holds is read).
        for step, span in ((1, (left + 5, left + width)), (2, (left + 5, left + width)), (3, (left + 5, left + width)),
                           (3, (left - 7, left + width + 20)), (2, (0, left + width + 1))):
            with self.subTest(step=step, span=span):
                expected = [x for x in range(span[0], span[1], step) if left <= x < left + width
                            and game_scenarios.centre_line_pixel(shot.pixel(x, top))]
                self.assertTrue(expected)
                self.assertEqual(game_scenarios.centre_line_xs(shot, top, span, step), expected)


class road_driving(unittest.TestCase):
    def test_the_wheel_leads_by_the_lines_drift_between_pictures(self):
        driver = game_scenarios.road_driver()
        wheel, _ = driver.look(0.1, 10.0)
        self.assertAlmostEqual(wheel, 0.1)
        # The same picture looked at again (the program has not drawn
        # since): nothing changes, however soon.
        self.assertEqual(driver.look(0.1, 10.01)[0], wheel)
        # The next picture, half a second on: the line moved 0.1 right, and
        # the wheel leads by that drift.
        wheel, _ = driver.look(0.2, 10.5)
        self.assertAlmostEqual(wheel, 0.2 + game_scenarios.STEER_LEAD * 0.2)
        # A drift over a stale gap is not read.
        self.assertAlmostEqual(driver.look(-0.1, 20.0)[0], -0.1)
        # Far off to one side: the wheel stops at its limit, the throttle lifts.
        wheel, throttle = driver.look(3.0, 20.5)
        self.assertEqual(wheel, game_scenarios.WHEEL_LIMIT)
        self.assertEqual(throttle, game_scenarios.BEND_THROTTLE)
        self.assertEqual(driver.look(0.0, 21.0)[1], game_scenarios.RACE_THROTTLE)

    def test_a_gentler_driver_keeps_its_own_wheel_limit_and_throttle(self):
        driver = game_scenarios.road_driver(wheel_limit=0.2, full_throttle=0.5)
        self.assertEqual(driver.look(0.1, 1.0), (0.1, 0.5))
        wheel, throttle = driver.look(-3.0, 4.0)
        self.assertEqual(wheel, -0.2)
        self.assertAlmostEqual(throttle, 0.5 * game_scenarios.BEND_THROTTLE / game_scenarios.RACE_THROTTLE)

    def test_a_wheel_rate_turns_the_wheel_no_faster_than_it_allows(self):
        driver = game_scenarios.road_driver(wheel_limit=1.0, wheel_rate=0.2)
        self.assertEqual(driver.look(0.5, 1.0)[0], 0.0)
        self.assertAlmostEqual(driver.look(0.6, 2.0)[0], 0.2)
        self.assertAlmostEqual(driver.look(0.7, 2.5)[0], 0.3)
        # Within its reach the wheel goes where the line says.
        self.assertAlmostEqual(driver.look(0.35, 3.5)[0], 0.35 + game_scenarios.STEER_LEAD * -0.35)
        self.assertAlmostEqual(driver.look(0.25, 9.0)[0], 0.25)

    def test_a_lost_line_holds_the_wheel_a_moment_then_turns_back_toward_it(self):
        # The side is where the line lay over the last pictures: a last
        # look just across the middle does not turn the car the other way.
        for seen, side in (([0.2], 1), ([-0.05], -1), ([-0.3, -0.3, -0.2, 0.05], -1), ([0.1, 0.2, -0.3], -1)):
            with self.subTest(seen=seen):
                driver = game_scenarios.road_driver()
                for k, aim in enumerate(seen):
                    held, _ = driver.look(aim, k * 3.0)
                lost = len(seen) * 3.0
                self.assertEqual(driver.look(None, lost), (held, game_scenarios.LOST_THROTTLE))
                self.assertEqual(driver.look(None, lost + game_scenarios.LOST_HOLD / 2)[0], held)
                wheel, _ = driver.look(None, lost + 0.1 + game_scenarios.LOST_HOLD)
                self.assertEqual(wheel, side * game_scenarios.LOST_TURN)
                # Found again, it steers by the line at once.
                self.assertAlmostEqual(driver.look(-0.3, lost + 5.0)[0], -0.3)


def over_the_void(black, width=1280, height=800):
    """The road view with BLACK (left, top, right, bottom) rectangles of the
    black beneath the world."""
    shot = road_view([(600, 560, 680, 800)], width, height)
    pixels = bytearray(shot.pixels)
    for left, top, right, bottom in black:
        for y in range(top, bottom):
            pixels[(y * width + left) * 3:(y * width + right) * 3] = bytes(3 * (right - left))
    return rig.image(width, height, bytes(pixels), None)


class leaving_the_road(unittest.TestCase):
    def test_the_ground_below_the_car_is_told_from_the_black_beneath_the_world(self):
        left, right = game_scenarios.ROAD_SPAN
        middle = (left + right) // 2
        cases = [
            # (black rectangles, share of ground expected)
            ([], 1.0),
            ([(0, 0, 1280, 800)], 0.0),
            # The left half of the span, or only the rows above the car: the
            # HUD's panels beside the span and the sky do not count.
            ([(left, 0, middle, 800)], 0.5),
            ([(0, 0, 1280, 500), (0, 0, left, 800), (right, 0, 1280, 800)], 1.0),
        ]
        for black, share in cases:
            with self.subTest(black=black):
                shot = over_the_void(black)
                self.assertAlmostEqual(game_scenarios.road_share(shot), share, delta=0.01)
        # A grabbed part reads the same as the whole display.
        whole = over_the_void([(left, 0, middle, 800)])
        top = game_scenarios.BELOW_ROWS[0]
        rows = [whole.pixels[(y * 1280 + left) * 3:(y * 1280 + right) * 3] for y in range(top, 800)]
        part = rig.image(right - left, 800 - top, b"".join(rows), None, left, top)
        self.assertEqual(game_scenarios.road_share(part), game_scenarios.road_share(whole))

    def test_abort_is_pressed_once_the_car_stays_off_the_road_and_not_again_while_it_flies_back(self):
        hold, wait = game_scenarios.OFF_ROAD_HOLD, game_scenarios.ABORT_WAIT
        off, on = 0.0, 1.0
        driver = game_scenarios.road_driver()
        driver.look(0.3, 0.0)
        driver.look(0.35, 0.2)
        # (ground below the car, seconds, expected press)
        looks = [(on, 1.0, False), (off, 2.0, False), (off, 2.0 + hold / 2, False),
                 # Back on the road in time: the count starts over.
                 (on, 2.0 + hold * 0.9, False), (off, 3.0, False), (off, 3.0 + hold * 0.9, False),
                 (off, 3.0 + hold + 0.01, True),
                 # Still dark during the flight back: no second press.
                 (off, 3.0 + hold + 0.5, False), (off, 3.0 + hold + wait - 0.1, False),
                 (off, 3.0 + hold + wait + 0.1, True)]
        for ground, now, pressed in looks:
            with self.subTest(ground=ground, now=now):
                self.assertEqual(driver.wants_abort(ground, now), pressed)
        # After a press the driver starts over: no drift or side is kept
        # from before the car was put back.
        self.assertAlmostEqual(driver.look(-0.2, 20.0)[0], -0.2)


class race_end(unittest.TestCase):
    def test_the_game_over_banner_is_told_from_the_race_under_it(self):
        left, top, right, bottom = game_scenarios.GAME_OVER_BANNER
        width = right - left
        rows = game_scenarios.LOOK_ROWS
        cases = [
            # (yellow marks, the banner shows)
            ([(left, top, right, bottom)], True),
            ([(left - 30, top - 6, right + 40, bottom + 10)], True),
            # The road's line under the car, its near dash wide in the view.
            ([(600, 222, 680, 800), (560, 330, 560 + width // 3, 420)], False),
            ([], False),
        ]
        for marks, shows in cases:
            with self.subTest(marks=marks):
                view = road_view(marks)
                self.assertEqual(game_scenarios.game_over_showing(view), shows)
                # As a look of the race grabs it: only its rows.
                look = rig.image(1280, len(rows), b"".join(view.pixels[y * 3840:(y + 1) * 3840] for y in rows), None,
                                 0, rows[0], rows)
                self.assertEqual(game_scenarios.game_over_showing(look, game_scenarios.BANNER_ROWS), shows)

class second_game_player_files(unittest.TestCase):
    def test_profiles_and_used_fast_times_read_from_files_the_fixture_writer_made(self):
        player_files = game_scenarios.player_files
        records = [player_files.record("ARIN", "5550101", mileage=40, races=5),
                   player_files.record("BEX", "5550102", mileage=55, races=7)]
        scores = player_files.Scores()
        scores.put(48, 0, 0x8002FF12, 55, 1)
        scores.put(6, 99, 0x40030012, 61000, 0)  # the last ranked slot of a list
        scores.put(6, 100, 0x40030012, 62000, 1)  # its pending slot
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(game_scenarios.vennix_player_files(folder), ({}, set()))
            self.assertEqual(game_scenarios.vennix_pending_entries(folder), {})
            target = os.path.join(folder, "qrunvx", "PLAYERS")
            os.makedirs(target)
            with open(os.path.join(target, "players.rwm"), "wb") as f:
                f.write(player_files.players_file(25, records))
            with open(os.path.join(target, "scores.rwm"), "wb") as f:
                f.write(scores.file())
            players, entries = game_scenarios.vennix_player_files(folder)
            pending = game_scenarios.vennix_pending_entries(folder)
        self.assertEqual(players, {"5550101": (5, 40), "5550102": (7, 55)})
        self.assertEqual(list(players), ["5550101", "5550102"])
        self.assertEqual(entries, {(48, 0x8002FF12, 55, 1), (6, 0x40030012, 61000, 0)})
        self.assertEqual(pending, {6: (0x40030012, 62000, 1)})


class high_score_files(unittest.TestCase):
    def test_entries_read_per_track_with_names_cut_at_their_end(self):
        data = bytearray(7 * 100 * 16)
        def put(table, entry, ms, name):
            at = (table * 100 + entry) * 16
            data[at:at + 4] = ms.to_bytes(4, "little")
            data[at + 4:at + 4 + len(name)] = name
        put(0, 0, 300000, b"ARIN")
        put(4, 3, 123456, b"NINELETTR")  # the whole field, no end mark
        put(6, 99, 599999, b"Z")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "highscores.bin")
            with open(path, "wb") as f:
                f.write(data)
            tables = game_scenarios.read_high_scores(path)
        self.assertEqual(len(tables), 7)
        self.assertTrue(all(len(t) == 100 for t in tables))
        self.assertEqual(tables[0][0], (300000, "ARIN"))
        self.assertEqual(tables[4][3], (123456, "NINELETTR"))
        self.assertEqual(tables[6][99], (599999, "Z"))
        self.assertEqual(tables[3][50], (0, ""))

    def test_a_race_places_only_the_entry_it_added(self):
        slow = game_scenarios.SLOWEST_MS
        fillers = [(slow, name) for name in ("ACE", "BOLT", "COMET")]
        kept = [(70000, "ARIN"), (90000, "BEA")]
        zeroes = [[(0, "")] * 4 for _ in range(2)]
        cases = [
            # (tables before, tables after, entries placed)
            # No file before, or one of zeroes: the game's fillers do not count.
            ([], [fillers + [(slow, "DASH")], [(71000, "MMM")] + fillers], [(1, (71000, "MMM"))]),
            (zeroes, [fillers + [(slow, "DASH")], [(71000, "MMM")] + fillers], [(1, (71000, "MMM"))]),
            # Entries kept moved down a place; a filler renamed is no entry.
            ([kept + fillers[:2], fillers + [(slow, "DASH")]],
             [[kept[0], (80000, "MMM"), kept[1], (slow, "ECHO")], fillers + [(slow, "DASH")]],
             [(0, (80000, "MMM"))]),
            # A second time under the same name is a second entry.
            ([kept + fillers[:2]], [[kept[0], (75000, "ARIN"), kept[1], fillers[0]]], [(0, (75000, "ARIN"))]),
            # Nothing placed.
            ([kept + fillers[:2]], [kept + fillers[:2]], []),
        ]
        for before, after, placed in cases:
            with self.subTest(before=before, after=after):
                self.assertEqual(game_scenarios.placed_entries(before, after), placed)


class soak_frame_log(unittest.TestCase):
    """The soak's reading of the overlay layer's log: one time per frame."""

    def read(self, text):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "frames.csv")
            with open(path, "w") as f:
                f.write(text)
            return soak.frame_rows(path)

    def test_each_frame_of_a_row_gets_the_rows_mean_times(self):
        for header, row in (
                ("device, format, fps, frame, frame_timing(us), present_timing(us)",
                 lambda frames, timing, present: f"0, 0, 9.5, {frames}, {timing}, {present}"),
                # Columns by name, in whatever order the layer writes them.
                ("present_timing(us), frame_timing(us), frame, fps",
                 lambda frames, timing, present: f"{present}, {timing}, {frames}, 9.5")):
            lines = [header, row(1, 30000, 25000), row(2, 70000, 10000),
                     # A period without a frame, then a line still being written.
                     row(0, 0, 0), row(3, 90000, 3000)[:-2]]
            self.assertEqual(self.read("\n".join(lines)), [(30.0, 25.0), (35.0, 5.0), (35.0, 5.0)], header)

    def test_a_log_not_yet_written_holds_no_frames_and_one_without_the_times_is_refused(self):
        self.assertEqual(self.read(""), [])
        self.assertEqual(self.read("device, format, fps, fr"), [])
        self.assertEqual(soak.frame_rows("/nonexistent/frames.csv"), [])
        with self.assertRaises(rig.stage_failure):
            self.read("device, format, fps, frame\n0, 0, 30.0, 1\n")

    def test_percentiles_of_sorted_times(self):
        times = sorted(float(t) for t in range(1, 201))
        self.assertEqual(soak.percentile(times, 0.99), 199.0)
        self.assertEqual(soak.percentile(times[:1], 0.99), 1.0)
        self.assertTrue(math.isnan(soak.percentile([], 0.5)))


class logged_session:
    """Stands in for a running program whose log says TEXT."""

    def __init__(self, text):
        self.text = text

    def log(self):
        return self.text

    def require_running(self):
        pass

    wait_for_log = rig.session.wait_for_log


def race_log(earlier, this):
    """A scenario reading a log of an earlier race's LINES and this race's."""
    stamp = "[12:00:00.000] [I] [t 1] "
    before = "".join(stamp + line + "\n" for line in earlier)
    run = game_scenarios.scenario.__new__(game_scenarios.scenario)
    run.session = logged_session(before + "".join(stamp + line + "\n" for line in this))
    run.race_log_from = len(before)
    return run


def passed(*checkpoints, of=4):
    return [f"Vennix: checkpoint {n} of {of} passed at {10.0 * n:.2f} s (lap 1)" for n in checkpoints]


def ran_out(count, of=4):
    return f"Vennix: the race's time ran out after 73.90 s, {count} of {of} checkpoints passed"


def started(seconds=998.89, track=4):
    return f"Vennix: the race on track {track} starts with {seconds:.2f} s"


FINISHED = "Vennix: the player finished the race in 95.20 s"


class second_game_race_log(unittest.TestCase):
    def test_the_solo_race_passes_its_checkpoints_in_order_to_its_finish(self):
        earlier = [started()] + passed(1, 2, 3, 4) + [FINISHED]
        run = race_log(earlier, [started(track=2)] + passed(1, 2, 3, 4) + [FINISHED])
        run.expect_vennix_checkpoints()
        self.assertEqual((run.vennix_track, run.vennix_finish_ms), (1, 95200))
        bad = {
            "none in this race (only the earlier race's)": [started()],
            "a race against drones, its time limit 60 s": [started(59.0)] + passed(1, 2, 3, 4) + [FINISHED],
            "the time ran out": [started()] + passed(1) + [ran_out(1)],
            "a checkpoint skipped": [started()] + passed(1, 3, 4) + [FINISHED],
            "finished past fewer checkpoints than the race has": [started()] + passed(1, 2, 3) + [FINISHED],
        }
        for what, lines in bad.items():
            with self.subTest(what), self.assertRaises(rig.stage_failure):
                race_log(earlier, lines).expect_vennix_checkpoints()

    def test_the_speed_is_kept_lower_once_this_races_first_checkpoint_is_passed(self):
        run = race_log(passed(1) + [ran_out(1)], ["Vennix: state 13 -> 8"])
        self.assertEqual(run.vennix_speed_limit(run.session.log()), game_scenarios.VENNIX_FIRST_LIMIT)
        run.session.text += passed(1)[0] + "\n"
        self.assertEqual(run.vennix_speed_limit(run.session.log()), game_scenarios.VENNIX_SPEED_LIMIT)
        self.assertLess(game_scenarios.VENNIX_SPEED_LIMIT, game_scenarios.VENNIX_FIRST_LIMIT)

    def test_the_view_taps_are_read_from_this_race_whatever_view_it_started_in(self):
        gears = ["Vennix: player gear 1", "Vennix: player gear 2"]
        # The earlier race ended in the crash view (5), and taps that changed
        # nothing there must not count for this race.
        earlier = ["Vennix: view 3 -> 1", "Vennix: view 1 -> 3", "Vennix: view 3 -> 5"]
        good = {
            "from the chase view": ["Vennix: view 5 -> 3", "Vennix: view 3 -> 1", "Vennix: view 1 -> 3"],
            "from the spring chase view": ["Vennix: view 2 -> 1", "Vennix: view 1 -> 3"],
        }
        for what, views in good.items():
            with self.subTest(what):
                race_log(earlier, gears + views).expect_vennix_gears_and_views()
        bad = {
            "no change in this race": [],
            "to view 1 only": ["Vennix: view 3 -> 1"],
            "back to 3 before view 1": ["Vennix: view 5 -> 3", "Vennix: view 3 -> 1"],
        }
        for what, views in bad.items():
            with self.subTest(what), self.assertRaises(rig.stage_failure):
                race_log(earlier, gears + views).expect_vennix_gears_and_views()


if __name__ == "__main__":
    unittest.main(verbosity=2)

# host_protocol_test.py - orvane-host.exe driven through its protocol, as the
# orvane command drives it: probe filters made for the purpose, then the real
# module. Runs inside the private Wine prefix of host_protocol_test.sh.
import mmap
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_protocol_client import (ABOUT, DESCRIBE, QUIT, RUN, SHARE, STOP, Host,  # noqa: E402
                                  code, request, share)

PROBES = os.environ.get("ORVANE_PROBE_DIR", "")
APPLY, ANALYZE = code("mox3"), code("mox2")


def probe(name):
    return os.path.join(PROBES, name + ".8bf")


def pattern(width, height, planes, seed=1):
    return np.random.default_rng(seed).integers(0, 256, (height, width, planes), dtype=np.uint8)


def run(image, mode=APPLY, mask=None, dialog=False):
    height, width, planes = image.shape
    return request(RUN, mode, dialog, width, height, planes, image.tobytes(),
                   None if mask is None else mask.tobytes())


def pixels(answer):
    return np.frombuffer(answer.pixels, np.uint8).reshape(answer.height, answer.width,
                                                           answer.planes)


def answer_waiting(host, seconds):
    """Whether the host has begun an answer within seconds."""
    ready, _, _ = select.select([host.process.stdout], [], [], seconds)
    return bool(ready)


class HostCase(unittest.TestCase):
    def start(self, *args, **kwargs):
        host = Host(*args, **kwargs)
        self.addCleanup(host.kill)
        return host

    def quit(self, host):
        host.send(request(QUIT))
        self.assertEqual(host.wait(), 0, host.stderr)
        self.assertEqual(host.rest_of_output(), b"")


class ProbeModules(HostCase):
    def test_one_process_serves_describe_and_runs_in_turn(self):
        host = self.start(probe("probe_filter"))
        described = host.ask(request(DESCRIBE))
        self.assertEqual(described.host_error, "")
        self.assertEqual(described.description["module"], probe("probe_filter"))
        self.assertEqual(described.description["entry point"], "ProbeFilterMain")

        # The probe inverts planes 0 to 2 of the whole image; its selection
        # cases may not write outside the selection, so the host blends by the
        # mask.
        rgb, rgba = pattern(7, 5, 3), pattern(6, 4, 4, seed=2)
        mask = np.array([[0, 255, 128, 10, 255, 0]] * 4, np.uint8)
        inverted_rgba = rgba.copy()
        inverted_rgba[..., :3] = 255 - rgba[..., :3]
        a, m = rgba.astype(np.uint32), mask.astype(np.uint32)[..., None]
        blended = rgba.copy()
        blended[..., :3] = ((a[..., :3] * (255 - m) + (255 - a[..., :3]) * m + 127) // 255)
        cases = [("RGB", run(rgb), 255 - rgb),
                 ("RGBA, transparency untouched", run(rgba), inverted_rgba),
                 ("RGBA under a selection", run(rgba, mask=mask), blended)]
        for what, frame, expected in cases:
            with self.subTest(what):
                answer = host.ask(frame)
                self.assertEqual((answer.kind, answer.result, answer.host_error), (RUN, 0, ""))
                self.assertEqual(answer.result_text, "done")
                self.assertEqual(answer.recorded_mode, APPLY)  # what the probe's Finish wrote
                np.testing.assert_array_equal(pixels(answer), expected)
        self.quit(host)

    def test_pixels_in_shared_memory_are_changed_in_place(self):
        # The command's way: a memory file of its own, named for the host by
        # its path under /proc; the pipe keeps working beside it.
        host = self.start(probe("probe_filter"))
        rgb, rgba = pattern(7, 5, 3), pattern(6, 4, 4, seed=2)
        mask = np.array([[0, 255, 128, 10, 255, 0]] * 4, np.uint8)
        fd = os.memfd_create("orvane-test-pixels")
        self.addCleanup(os.close, fd)
        os.ftruncate(fd, rgba.size + mask.size)
        memory = mmap.mmap(fd, rgba.size + mask.size)
        self.addCleanup(memory.close)
        path = "/proc/%d/fd/%d" % (os.getpid(), fd)
        answer = host.ask(share(2, path))
        self.assertEqual((answer.kind, answer.host_error), (SHARE, ""))

        memory[:rgb.size] = rgb.tobytes()
        answer = host.ask(request(RUN, APPLY, False, 7, 5, 3, slot=2))
        self.assertEqual((answer.result, answer.host_error), (0, ""))
        self.assertTrue(answer.in_place)
        self.assertEqual((answer.width, answer.height, answer.planes, answer.pixels), (7, 5, 3, b""))
        shared = np.frombuffer(memory, np.uint8, rgb.size).reshape(rgb.shape)
        np.testing.assert_array_equal(shared, 255 - rgb)

        # With transparency and a selection after the pixels: blended by it.
        memory[:rgba.size] = rgba.tobytes()
        memory[rgba.size:] = mask.tobytes()
        a, m = rgba.astype(np.uint32), mask.astype(np.uint32)[..., None]
        blended = rgba.copy()
        blended[..., :3] = ((a[..., :3] * (255 - m) + (255 - a[..., :3]) * m + 127) // 255)
        answer = host.ask(request(RUN, APPLY, False, 6, 4, 4, mask=True, slot=2))
        self.assertEqual((answer.result, answer.host_error, answer.in_place), (0, "", True))
        shared = np.frombuffer(memory, np.uint8, rgba.size).reshape(rgba.shape)
        np.testing.assert_array_equal(shared, blended)

        # Refused, and the host goes on: a slot with no file, a run larger
        # than the file, a file that does not open.
        for what, frame, says in [
                ("no file", request(RUN, APPLY, False, 7, 5, 3, slot=0), "has no file"),
                ("too large", request(RUN, APPLY, False, 70, 50, 3, slot=2), "shorter"),
                ("missing", share(1, "/proc/%d/fd/999" % os.getpid()), "cannot open")]:
            with self.subTest(what):
                self.assertIn(says, host.ask(frame).host_error)
        # The slot let go; the pipe still serves.
        self.assertEqual(host.ask(share(2, "")).host_error, "")
        self.assertIn("has no file", host.ask(request(RUN, APPLY, False, 7, 5, 3, slot=2)).host_error)
        answer = host.ask(run(rgb))
        np.testing.assert_array_equal(pixels(answer), 255 - rgb)
        self.quit(host)

    def test_large_images_come_back_unchanged_through_a_pass_through_module(self):
        host = self.start(probe("probe_pass_through"))
        for planes in (3, 4):
            image = pattern(4000, 3000, planes, seed=planes)
            started = time.monotonic()
            answer = host.ask(run(image))
            seconds = time.monotonic() - started
            self.assertEqual((answer.result, answer.host_error), (0, ""))
            self.assertTrue(np.array_equal(pixels(answer), image), "%d planes" % planes)
            print("4000 x 3000 x %d through the host: %.2f s" % (planes, seconds))
        self.quit(host)

    def test_stop_ends_the_run_in_hand_and_only_the_runs_before_it(self):
        host = self.start(probe("probe_waits"))
        image = pattern(8, 8, 3)
        # A stop outside a run is not answered and stops nothing later.
        host.send(request(STOP))
        host.send(run(image))
        self.assertFalse(answer_waiting(host, 1.0), "the run ended before any stop")
        stopped_at = time.monotonic()
        host.send(request(STOP))
        answer = host.answer()
        self.assertLess(time.monotonic() - stopped_at, 2.0)
        self.assertEqual((answer.result, answer.result_text), (-128, "cancelled"))
        self.assertEqual(answer.planes, 0)
        # A run and a stop sent at once: the run never reaches the module.
        host.send(run(image) + request(STOP))
        self.assertEqual(host.answer().result, -128)
        self.assertEqual(host.ask(request(DESCRIBE)).host_error, "")
        self.quit(host)

    def test_the_end_of_the_input_stops_the_run_in_hand_and_the_host_leaves(self):
        host = self.start(probe("probe_waits"))
        host.send(run(pattern(8, 8, 3)))
        time.sleep(0.5)
        host.close_input()
        self.assertEqual(host.answer().result, -128)
        self.assertEqual(host.wait(10), 0)

    def test_a_module_it_cannot_load_gets_one_describe_answer_and_status_1(self):
        cases = [(probe("missing"), "cannot load the filter module " + probe("missing")),
                 (probe("probe_not_a_filter"), "is not a filter module (its kind is '8BIF')"),
                 (probe("probe_no_rgb"), "does not filter RGB images"),
                 # Wine would look for it in a folder of its own choosing.
                 (os.path.relpath(probe("probe_filter")), "path must be absolute")]
        for path, says in cases:
            with self.subTest(path):
                host = self.start(path)
                answer = host.answer()
                self.assertEqual((answer.kind, answer.result, answer.result_text,
                                  answer.description), (DESCRIBE, 0, "", {}))
                self.assertIn(says, answer.host_error)
                self.assertEqual(host.wait(), 1)
                self.assertEqual(host.rest_of_output(), b"")

    def test_a_module_path_of_any_characters_loads(self):
        folder = tempfile.mkdtemp(prefix="orvane host 日本 ")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "プローブ 'a' & $b.8bf")
        shutil.copy(probe("probe_filter"), path)
        host = self.start(path)
        described = host.ask(request(DESCRIBE))
        self.assertEqual(described.host_error, "")
        self.assertEqual(described.description["module"], path)
        self.quit(host)

    def test_a_broken_frame_ends_the_host_with_one_line_and_status_3(self):
        good = run(pattern(4, 4, 3))
        header = bytearray(good[:32])

        def spoiled(offset, value):
            frame = bytearray(header)
            frame[offset:offset + 4] = value.to_bytes(4, "little")
            return bytes(frame)
        cases = [("not a frame", b"GARBAGE!" * 4, "not a frame of the host protocol"),
                 ("another version", spoiled(4, 3), "protocol version 3"),
                 ("an unknown kind", spoiled(8, 9), "unknown request kind 9"),
                 ("an image of no width", spoiled(20, 0), "0 x 4 pixels"),
                 ("cut inside the image", good[:40], "ended inside the image")]
        for what, frame, says in cases:
            with self.subTest(what):
                host = self.start(probe("probe_filter"))
                # What came before the damage is answered first.
                host.send(request(DESCRIBE) + frame)
                if what == "cut inside the image":
                    host.close_input()
                self.assertEqual(host.answer().kind, DESCRIBE)
                self.assertEqual(host.wait(), 3)
                self.assertEqual(host.rest_of_output(), b"")
                lines = host.stderr.decode().splitlines()
                self.assertIn("orvane-host: the request stream broke: ", lines[-1])
                self.assertIn(says, lines[-1])

    def test_arguments_it_does_not_take(self):
        for args in (["--bogus"], ["--module"], ["--module", "a", "--module", "b"]):
            with self.subTest(args):
                host = Host(args=args)
                self.addCleanup(host.kill)
                self.assertEqual(host.wait(), 2)
                self.assertIn(b"usage: orvane-host.exe [--module PATH]", host.stderr)


def press(key):
    """Presses key in the first window of the host that shows, as a user would."""
    for _ in range(100):
        shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "orvane-host"],
                               capture_output=True, text=True).stdout.split()
        if shown:
            time.sleep(0.3)
            subprocess.run(["xdotool", "key", key], check=True)
            return True
        time.sleep(0.1)
    return False


class RealModule(HostCase):
    def setUp(self):
        statistics = os.path.join(os.environ["ORVANE_TEST_DRIVE_C"], "e11hh33")
        if os.path.exists(statistics):
            os.remove(statistics)

    def test_describe_names_the_module_as_its_property_list_does(self):
        host = self.start()
        described = host.ask(request(DESCRIBE)).description
        wanted = {"name": "Orvane...", "category": "ZEV", "interface": 0x00040000,
                  "entry point": "ENTRYPOINT"}
        self.assertEqual({k: described.get(k) for k in wanted}, wanted)
        # Wine names the file through its drive links; it is the file in drive C.
        self.assertEqual(os.path.realpath(described["statistics file"]),
                         os.path.realpath(os.path.join(os.environ["ORVANE_TEST_DRIVE_C"],
                                                       "e11hh33")))
        self.assertTrue(described["module"].endswith("Orvane.8bf"), described["module"])
        self.quit(host)

    def test_analyze_then_apply_gives_the_image_the_reference_colours(self):
        host = self.start()
        reference = pattern(64, 48, 3, seed=5) // 4 + 160        # bright
        image = (pattern(64, 48, 3, seed=6) // 4).astype(np.uint8)  # dark
        first = host.ask(run(image, APPLY))
        self.assertEqual((first.result, first.selector, first.planes), (-43, 3, 0))
        self.assertEqual(first.result_text, "statistics file not found: run analyze first")

        analyzed = host.ask(run(reference, ANALYZE))
        self.assertEqual((analyzed.result, analyzed.recorded_mode), (0, ANALYZE))
        self.assertEqual(analyzed.planes, 0, "an Analyze hands no pixels back")

        applied = host.ask(run(image, APPLY))
        self.assertEqual((applied.result, applied.recorded_mode), (0, APPLY))
        result = pixels(applied).astype(float)
        for plane in range(3):
            self.assertLess(abs(result[..., plane].mean() - reference[..., plane].mean()), 4.0)
        self.quit(host)

    def test_a_large_image_with_transparency_keeps_its_transparency(self):
        host = self.start()
        reference = pattern(4000, 3000, 4, seed=7)
        image = pattern(4000, 3000, 4, seed=8) // 2
        self.assertEqual(host.ask(run(reference[..., :3].copy(), ANALYZE)).result, 0)
        started = time.monotonic()
        applied = host.ask(run(image, APPLY))
        print("Apply on 4000 x 3000 x 4: %.2f s (3 s of it the module's pause)"
              % (time.monotonic() - started))
        self.assertEqual((applied.result, applied.host_error), (0, ""))
        result = pixels(applied)
        np.testing.assert_array_equal(result[..., 3], image[..., 3])
        self.assertGreater(result[..., :3].mean(), image[..., :3].mean() + 40)
        self.quit(host)

    def test_stop_during_apply_ends_it_without_pixels(self):
        host = self.start()
        image = pattern(64, 48, 3)
        self.assertEqual(host.ask(run(image, ANALYZE)).result, 0)
        host.send(run(image, APPLY))
        time.sleep(0.5)
        stopped_at = time.monotonic()
        host.send(request(STOP))
        answer = host.answer()
        # The module waits about three seconds before its second request,
        # where the stop reaches it.
        self.assertLess(time.monotonic() - stopped_at, 4.0)
        self.assertEqual((answer.result, answer.planes), (-128, 0))
        self.quit(host)

    def test_the_dialog_and_the_about_box_open_under_the_display(self):
        host = self.start()
        image = pattern(16, 16, 3)
        host.send(run(image, 0, dialog=True))
        self.assertTrue(press("Escape"), "no dialog opened")
        self.assertEqual(host.answer().result, -128)  # Cancel
        host.send(run(image, ANALYZE, dialog=True))
        self.assertTrue(press("Return"), "no dialog opened")
        answer = host.answer()
        self.assertEqual((answer.result, answer.recorded_mode), (0, ANALYZE))
        host.send(request(ABOUT))
        self.assertTrue(press("Return"), "no about box opened")
        self.assertEqual(host.answer().kind, ABOUT)
        self.quit(host)

    def test_without_a_display_the_windows_are_refused_and_runs_go_on(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        host = self.start(env=env)
        for frame in (request(ABOUT), run(pattern(8, 8, 3), ANALYZE, dialog=True)):
            answer = host.ask(frame)
            self.assertIn("needs a display, and there is none", answer.host_error)
        self.assertEqual(host.ask(run(pattern(8, 8, 3), ANALYZE)).result, 0)
        self.quit(host)

    def test_a_host_with_no_window_runs_the_module_without_loading_the_window_system(self):
        # Wine's loader names every library it loads; the display is there,
        # so only --no-window keeps the window system out. A host already up
        # has started Wine's own processes, whose loads would be traced too.
        up = self.start()
        self.assertEqual(up.ask(request(DESCRIBE)).kind, DESCRIBE)
        env = dict(os.environ, WINEDEBUG="+loaddll")
        host = self.start(env=env, args=["--no-window"])
        image = pattern(32, 24, 3)
        self.assertEqual(host.ask(run(image, ANALYZE)).result, 0)
        self.assertEqual(host.ask(run(image, APPLY)).result, 0)
        refused = host.ask(run(image, ANALYZE, dialog=True))
        self.assertIn("needs a display, and there is none", refused.host_error)
        self.quit(host)
        loaded = [line.lower() for line in host.stderr.splitlines() if b"Loaded" in line]
        self.assertTrue(any(b"orvane.8bf" in line for line in loaded), host.stderr[-2000:])
        self.assertFalse([line for line in loaded if b"user32" in line or b"gdi32" in line])

        shown = self.start(env=env)
        self.assertEqual(shown.ask(run(image, APPLY)).result, 0)
        self.quit(shown)
        self.assertIn(b"user32", shown.stderr.lower(), "a host with its window loads it")
        self.quit(up)


if __name__ == "__main__":
    unittest.main(verbosity=2)

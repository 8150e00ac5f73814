#!/usr/bin/env python3
"""The web build in a real browser: Debian's headless Chromium, a phone's screen (390 x 844 CSS
pixels at pixel ratio 3, touch), the page served by the real glyphfall-server at /play/.

    tests/web/browser_test.py [--server PATH] [--site DIR] [--shots DIR] [-v]

A first visit reaches the main screen and plays level 1 to its end by touch drags, in Persian
and in Arabic; a reload keeps the completed level and the coins, and a second tab sees them;
with the server gone, a reload starts from the service worker's copy and plays a built-in level.
Screenshots of the main screen and level 1 in both languages go to --shots."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OPTIONS = argparse.Namespace(server=os.path.join(ROOT, "build/release/server/glyphfall-server"),
                             site=os.path.join(ROOT, "build/web/site"), shots=os.path.join(ROOT, "build/web/shots"))


class Server:
    """glyphfall-server with every role and the web build, on a free loopback port."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="glyphfall-web-test.")
        self.log = open(os.path.join(self.folder, "server.log"), "wb")
        self.process = subprocess.Popen(
            [OPTIONS.server, "--content", os.path.join(ROOT, "content"), "--db", os.path.join(self.folder, "studio.db"),
             "--web", OPTIONS.site, "--port", "0"], stdout=subprocess.PIPE, stderr=self.log)
        line = self.process.stdout.readline().decode()
        match = re.search(r"http://[^ ]+/", line)
        if not match:
            self.stop()
            raise RuntimeError(f"the server printed no address: {line!r}")
        self.base = match.group(0)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_state(page, test, seconds=60):
    """The state object once `test` holds for it (real time: the page runs its own frames)."""
    deadline = time.monotonic() + seconds
    state = None
    while time.monotonic() < deadline:
        state = page.probe("state")
        if state and test(state):
            return state
        time.sleep(0.2)
    brief = {k: state.get(k) for k in ("screen", "popups", "level", "last_completed", "busy", "coins", "level_words",
                                       "found_words", "selectable")} if state else state
    raise AssertionError(f"state not reached in {seconds} s; last: {json.dumps(brief, ensure_ascii=False)}")


def run(page, commands):
    line = page.probe("run " + commands)
    if not line or not line.get("ok"):
        raise AssertionError(f"{commands!r} failed: {line}")
    return line


def open_game(page, url):
    page.navigate(url)
    page.wait_for("window.glyphfallTimes && window.glyphfallTimes.firstFrame", 90)
    return wait_state(page, lambda s: s["screen"] == "main" and s["catalogue_loaded"])


def play_level_by_touch(page, level, shot=None):
    """Starts the next level from the main screen and spells every level word by touch drags,
    each time a word whose letters stand in a straight run (as a player would find them)."""
    run(page, "press playButton")
    wait_state(page, lambda s: s["screen"] == "game" and s["level"] == level and s["board"] and not s["busy"])
    if shot:
        time.sleep(1)  # the board's blocks fall into place
        page.screenshot(shot)
    deadline = time.monotonic() + 120
    misses = 0
    while time.monotonic() < deadline:
        state = wait_state(page, lambda s: not s["busy"] or s["last_completed"] >= level, 30)
        if state["last_completed"] >= level:
            return state
        if "welcome_popup" in state["popups"]:
            # Offline the first-launch welcome comes back (no profile could be seen): a player closes it.
            run(page, "press StartButton\nwait 0.5")
            continue
        words = page.probe("words")
        drags = [(w, page.probe("drag " + w)) for w in words]
        drags = [(w, d) for w, d in drags if d]
        if not drags:
            time.sleep(0.5)  # the board is being reshuffled
            continue
        word, drag = drags[0]
        if os.environ.get("GLYPHFALL_WEB_TEST_VERBOSE"):
            print(f"level {level}: {word} by {drag}", file=sys.stderr)
        page.touch_drag(*drag)
        try:
            wait_state(page, lambda s: word in s["found_words"] or s["last_completed"] >= level or s["popups"], 5)
        except AssertionError:
            misses += 1  # a drag that did not take (tiles still settling); a player drags again
            if misses > 5:
                raise
        time.sleep(0.5)  # the blocks above a found word fall into place
    raise AssertionError(f"level {level} not finished by touch in 120 s")


class WebBuild(unittest.TestCase):
    def setUp(self):
        self.server = Server()
        self.browser = Browser()
        os.makedirs(OPTIONS.shots, exist_ok=True)

    def tearDown(self):
        self.browser.close()
        self.server.remove()

    def first_visit(self, lang):
        page = self.browser.new_page()
        state = open_game(page, f"{self.server.base}play/?lang={lang}")
        self.assertEqual(state["language"], lang)
        self.assertTrue(page.evaluate("window.crossOriginIsolated"), "threads need a cross-origin isolated page")
        run(page, "press StartButton")
        wait_state(page, lambda s: not s["popups"])
        time.sleep(1)  # the popup's fade
        page.screenshot(os.path.join(OPTIONS.shots, f"web_main_{lang}.png"))
        done = play_level_by_touch(page, 1, os.path.join(OPTIONS.shots, f"web_level_{lang}.png"))
        self.assertEqual(done["last_completed"], 1)
        return page

    def test_plays_level_one_by_touch_in_both_languages(self):
        for lang in ("fa", "ar"):
            with self.subTest(lang=lang):
                # Each language in a browser profile of its own: a first visit each time.
                self.browser.close()
                self.browser = Browser()
                page = self.first_visit(lang)
                time.sleep(3)  # the level-complete overlay comes in
                run(page, "press NextLevelButton")
                wait_state(page, lambda s: s["level"] == 2 and s["board"] and not s["busy"])

    def test_reload_and_second_tab_keep_progress(self):
        page = self.first_visit("fa")
        run(page, "key back")  # the level-complete overlay back to the main screen
        settled = wait_state(page, lambda s: s["screen"] == "main" and not s["popups"], 30)
        coins = settled["coins"]
        time.sleep(2)  # the saves reach IndexedDB within a second
        page.reload()
        page.wait_for("window.glyphfallTimes && window.glyphfallTimes.firstFrame", 90)
        state = wait_state(page, lambda s: s["screen"] == "main")
        self.assertEqual(state["last_completed"], 1)
        self.assertEqual(state["coins"], coins)
        second = self.browser.new_page()
        state = open_game(second, f"{self.server.base}play/")
        self.assertEqual(state["last_completed"], 1)
        self.assertEqual(state["coins"], coins)

    def test_plays_a_built_in_level_offline(self):
        page = self.first_visit("ar")
        page.wait_for("navigator.serviceWorker.controller !== null || "
                      "navigator.serviceWorker.ready.then(() => true)", 30)
        time.sleep(2)
        url = f"{self.server.base}play/?lang=ar"
        self.server.stop()  # the network is gone: nothing answers on that address any more
        page.navigate(url)
        page.wait_for("window.glyphfallTimes && window.glyphfallTimes.firstFrame", 90)
        wait_state(page, lambda s: s["screen"] == "main" and s["catalogue_loaded"])
        done = play_level_by_touch(page, 2)
        self.assertEqual(done["last_completed"], 2)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default=OPTIONS.server)
    parser.add_argument("--site", default=OPTIONS.site)
    parser.add_argument("--shots", default=OPTIONS.shots)
    known, rest = parser.parse_known_args()
    OPTIONS.server, OPTIONS.site, OPTIONS.shots = known.server, known.site, known.shots
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()

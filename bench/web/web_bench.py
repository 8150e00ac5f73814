#!/usr/bin/env python3
"""Figures of the web build in headless Chromium on this machine, against the desktop build's
headless start measured in the same minutes (runs alternate):

  - bytes a first visit and a second visit transfer (compressed, as the server sent them);
  - time from navigation to the first frame and to the main screen, cold (a new profile) and warm
    (the same profile again: HTTP and service-worker caches full);
  - frame times (median, p99) from requestAnimationFrame on the main screen and on a level's
    board (--level, 6 by default: the rate prompt after level 6 is not answered yet), at
    390 x 844 CSS pixels and pixel ratio 2;
  - peak memory of the tab (the renderer process's peak resident size, and the wasm heap).

    bench/web/web_bench.py [--runs N] [--level N] [--server PATH] [--game PATH] [--site DIR]

The level figure plays the levels before it by the automation's `solve`, inside the page. The
browser tests' server and page helpers are reused (tests/web/browser_test.py)."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import browser_test  # noqa: E402
from cdp import Browser  # noqa: E402


def transferred(page):
    """Bytes the page and its resources took from the network (compressed, headers included;
    what the service worker or the HTTP cache answered counts 0), and how many came."""
    entries = page.evaluate("""performance.getEntriesByType('navigation').concat(
        performance.getEntriesByType('resource')).map((e) => [e.name, e.transferSize])""")
    return sum(size for _, size in entries), len(entries)


def start(page, url):
    page.navigate(url)
    page.wait_for("window.glyphfallTimes && window.glyphfallTimes.firstFrame", 120, step=0.02)
    first = page.evaluate("window.glyphfallTimes.firstFrame")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        state = page.probe("state")
        if state and state.get("screen") == "main":
            return first, page.evaluate("performance.now()")
        time.sleep(0.02)
    raise RuntimeError("no main screen")


def frame_times(page, seconds=5):
    script = """new Promise((done) => {
      const times = []; let last = performance.now(); const end = last + %d;
      function tick(now) { times.push(now - last); last = now; if (now < end) requestAnimationFrame(tick); else done(times); }
      requestAnimationFrame(tick);
    })""" % (seconds * 1000)
    times = sorted(page.evaluate(script, timeout=seconds + 30)[1:])
    return {"median_ms": round(statistics.median(times), 2), "p99_ms": round(times[int(len(times) * 0.99) - 1], 2),
            "frames": len(times)}


def renderer_peak_kib(browser):
    """The peak resident size of each kind of process the browser started (renderer, GPU...)."""
    parents, kinds, peaks = {}, {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().split(b"\0")
            with open(f"/proc/{pid}/status") as f:
                hwm = next((int(line.split()[1]) for line in f if line.startswith("VmHWM:")), 0)
        except (OSError, ValueError, IndexError):
            continue
        kinds[int(pid)] = (next((p.split(b"=", 1)[1].decode() for p in cmd if p.startswith(b"--type=")), "browser"), hwm)
    for pid, (kind, hwm) in kinds.items():
        p = pid
        while p in parents and p != browser.process.pid:
            p = parents[p]
        if p == browser.process.pid:
            peaks[kind] = max(peaks.get(kind, 0), hwm)
    return peaks


def desktop_start(game):
    """Seconds from starting the desktop build headless to its exit after its first frame."""
    with tempfile.TemporaryDirectory() as data:
        begin = time.monotonic()
        subprocess.run([game, "--headless", "--frames", "1", "--data-dir", data], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic() - begin


def dismiss_prompts(page):
    """Answers the rate prompt (after level 6: one star, which opens no store) and the follow
    popup (after level 10)."""
    for _ in range(5):
        state = page.probe("state")
        if not (state["rate_prompt"] or state["follow_popup"]):
            return state
        if state["rate_prompt"]:
            browser_test.run(page, "tap 840 1070\npress RateYesButton\nwait 0.5")
        else:
            browser_test.run(page, "press FollowPageButton\nwait 0.5")
    raise RuntimeError("a prompt stayed up")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--server", default=os.path.join(ROOT, "build/release/server/glyphfall-server"))
    parser.add_argument("--game", default=os.path.join(ROOT, "build/release/glyphfall"))
    parser.add_argument("--site", default=os.path.join(ROOT, "build/web/site"))
    parser.add_argument("--level", type=int, default=6,
                        help="the level whose board is timed (20 needs the rate prompt after 6 answered)")
    args = parser.parse_args()
    browser_test.OPTIONS.server, browser_test.OPTIONS.site = args.server, args.site

    server = browser_test.Server()
    results = {"cold_first_frame_s": [], "cold_main_s": [], "warm_first_frame_s": [], "warm_main_s": [],
               "desktop_headless_start_s": []}
    try:
        for run in range(args.runs):
            results["desktop_headless_start_s"].append(round(desktop_start(args.game), 3))
            browser = Browser()
            try:
                page = browser.new_page(width=390, height=844, scale=2)
                first, main_screen = start(page, f"{server.base}play/?lang=fa")
                results["cold_first_frame_s"].append(round(first / 1000, 3))
                results["cold_main_s"].append(round(main_screen / 1000, 3))
                if run == 0:
                    results["first_visit_bytes"], results["first_visit_requests"] = transferred(page)
                    results["main_screen_frames"] = frame_times(page)
                time.sleep(2)  # the service worker has kept the build
                browser.events.clear()
                first, main_screen = start(page, f"{server.base}play/?lang=fa")
                results["warm_first_frame_s"].append(round(first / 1000, 3))
                results["warm_main_s"].append(round(main_screen / 1000, 3))
                if run == 0:
                    results["second_visit_bytes"], results["second_visit_requests"] = transferred(page)
                    if args.level > 1:
                        browser_test.run(page, "press StartButton\nwait 0.5")
                        for level in range(1, args.level):
                            # The board comes from a worker thread, which needs the page's own
                            # turns (its file reads go through the main thread): waited in real
                            # time, then solved at once.
                            browser_test.run(page, "press playButton")
                            browser_test.wait_state(page, lambda s, n=level: s["level"] == n and s["board"]
                                                    and not s["busy"], 60)
                            dismiss_prompts(page)
                            browser_test.run(page, "solve")
                            browser_test.wait_state(page, lambda s, n=level: s["last_completed"] >= n, 60)
                            time.sleep(2)
                            dismiss_prompts(page)
                            browser_test.run(page, "key back")
                            browser_test.wait_state(page, lambda s: s["screen"] == "main" and not s["popups"], 60)
                            dismiss_prompts(page)
                        browser_test.run(page, "press playButton")
                        browser_test.wait_state(page, lambda s: s["level"] == args.level and s["board"] and not s["busy"], 60)
                        results[f"level_{args.level}_frames"] = frame_times(page)
                    results["wasm_heap_bytes"] = page.evaluate("HEAP8.buffer.byteLength")
                    results["peak_rss_kib"] = renderer_peak_kib(browser)
                    # The tab's own memory as the browser counts it (JS heaps and wasm memory);
                    # only a cross-origin isolated page may ask.
                    results["tab_memory_bytes"] = page.evaluate(
                        "performance.measureUserAgentSpecificMemory().then((m) => m.bytes)", timeout=90)
            finally:
                browser.close()
    finally:
        server.remove()
    for key in list(results):
        if isinstance(results[key], list) and results[key] and isinstance(results[key][0], float):
            results[key] = {"median": round(statistics.median(results[key]), 3), "runs": results[key]}
    print(json.dumps(results, indent=2))


if __name__ == "__main__":
    main()

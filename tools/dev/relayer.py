#!/usr/bin/env python3
"""Moves the sources into their layers and rewrites includes to match.

  tools/dev/relayer.py move       git mv every file still at its old place, then rewrite
  tools/dev/relayer.py includes   only rewrite includes (run it on code written against the
                                  old paths, e.g. after a merge)
  tools/dev/relayer.py check      list includes that run up a layer (exit 1 when any)

Both steps are idempotent.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

BASE = "log json utf url settings math sha256 type_name event version float_chars".split()
ENGINE = ("animator button canvas component engine graphic input input_field layout object painted_pictures std_coroutine "
          "particle_system picture_decoder picture_size prefab ref routine scene scroll_rect singleton slider "
          "sprite text text_shaper time transform").split()
DEVICE = "application device_services local_notifications".split()
NET = "web_request http_request http_cache http_date".split()
STORAGE = "sqlite_file preferences key_value_store".split()

# old stem (folder/name without extension) -> new stem
MOVES = {}
for group, names in (("base", BASE), ("engine", ENGINE), ("device", DEVICE), ("net", NET), ("storage", STORAGE)):
    for n in names:
        MOVES[f"platform/{n}"] = f"platform/{group}/{n}"
MOVES.update({
    "platform/sdl/audio_clip": "platform/audio/audio_clip",
    "platform/sdl/audio_manager": "platform/audio/audio_manager",
    "platform/sdl/audio_source": "platform/audio/audio_source",
    "online/ad_sdk": "platform/device/ad_sdk",
    "platform/backend_client": "online/backend_client",
    # the toolkit under the game
    "ui/object_pool": "toolkit/object_pool",
    "ui/ui_animation": "toolkit/ui_animation",
    "ui/ui_effects_behaviour": "toolkit/ui_effects_behaviour",
    "ui/animation_curve": "toolkit/animation_curve",
    "ui/easing": "toolkit/easing",
    "ui/transition_info": "toolkit/transition_info",
    "puzzle/worker": "toolkit/worker",
    "puzzle/worker_behaviour": "toolkit/worker_behaviour",
    # the level model is the save model
    "puzzle/level_data": "state/level_data",
    "puzzle/board_data": "state/board_data",
    "puzzle/level_file_reader": "state/level_file_reader",
    # popups and buttons live with the other popups
    "state/no_connection_panel": "ui/no_connection_panel",
    "lang/lang_button": "ui/lang_button",
    "lang/language_popup": "ui/language_popup",
    "online/check_net_util": "state/connectivity_probe",
    "ui/level_complete_handler": "puzzle/level_complete_handler",
    # a redeem kept until its answer came: referral codes (online) and gift codes (rewards) use it
    "rewards/pending_redeem": "online/pending_redeem",
    # widgets that read the controller's timings
    "ui/word_direction_note": "puzzle/word_direction_note",
    # file names that say what they hold (the classes keep their names)
    "online/native_android_share": "online/share_sheet",
    "online/user_helper": "online/account_client",
    "online/config_helper": "online/remote_config",
    "rewards/shop_close_rew_pop": "rewards/store_close_offer",
    "rewards/rewards_scene": "rewards/reward_prefabs",
    "ui/button_sound": "ui/sound_button",
    "ui/playing_sound": "ui/sound_playing",
    "ui/zand_play_audio": "ui/sound_zand_play_audio",
    "ui/zand_sound_manager": "ui/sound_zand_manager",
    "platform/net/http_request": "platform/net/cached_request",
})

# lowest first; a folder may include only its own and earlier ones
LAYERS = ["platform/base", "platform/engine", "platform/device", "platform/storage", "platform/net",
          "platform/audio", "platform/sdl", "platform/web", "toolkit", "lang", "state", "ui", "puzzle", "online", "rewards", "app"]
# what each layer may use (besides itself): everything below it, except the SDL back end, which
# only the app assembles
def allowed(layer, target):
    li, ti = LAYERS.index(layer), LAYERS.index(target)
    # the back ends (SDL on the desktop, the browser's): only the app assembles them
    for backend in ("platform/sdl", "platform/web"):
        if target == backend and layer not in (backend, "app"):
            return False
    if layer == "platform/web" and target == "platform/sdl":
        return True
    return ti <= li

TREES = ["src", "tests", "bench", "tools", "server"]
INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(")', re.M)


def sources():
    for tree in TREES:
        for root, _, files in os.walk(os.path.join(ROOT, tree)):
            for f in files:
                if f.endswith((".h", ".cpp", ".hpp", ".inc")):
                    yield os.path.join(root, f)


def new_include(path):
    stem, ext = os.path.splitext(path)
    while stem in MOVES:  # a file may have moved twice
        stem = MOVES[stem]
    return stem + ext


def rewrite_includes():
    changed = 0
    for f in sources():
        text = open(f, encoding="utf-8").read()
        out = INCLUDE.sub(lambda m: m.group(1) + new_include(m.group(2)) + m.group(3), text)
        if out != text:
            open(f, "w", encoding="utf-8").write(out)
            changed += 1
    print(f"includes rewritten in {changed} files")


def move():
    for old, new in MOVES.items():
        for ext in (".h", ".cpp"):
            src, dst = f"src/{old}{ext}", f"src/{new}{ext}"
            if os.path.exists(os.path.join(ROOT, src)) and not os.path.exists(os.path.join(ROOT, dst)):
                os.makedirs(os.path.dirname(os.path.join(ROOT, dst)), exist_ok=True)
                subprocess.run(["git", "mv", src, dst], cwd=ROOT, check=True)
    rewrite_includes()


def layer_of(path):
    folder = os.path.dirname(path)
    return folder if folder in LAYERS else None


def check():
    bad = []
    for f in sources():
        rel = os.path.relpath(f, os.path.join(ROOT, "src"))
        if rel.startswith(".."):
            continue
        me = layer_of(rel)
        if me is None:
            continue
        for i, line in enumerate(open(f, encoding="utf-8"), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = layer_of(m.group(2))
            if target and not allowed(me, target):
                bad.append(f"src/{rel}:{i}: {me} -> {m.group(2)}")
    for b in bad:
        print(b)
    print(f"{len(bad)} includes run up")
    return 1 if bad else 0


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "check"
    if what == "move":
        move()
    elif what == "includes":
        rewrite_includes()
    else:
        sys.exit(check())

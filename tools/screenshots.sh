#!/usr/bin/env bash
# Makes the screenshots under docs/screenshots/ with the headless game and automation scripts.
#   tools/screenshots.sh [path/to/glyphfall]
# The theme shots pick their theme with a development option (dev.active_theme), so without an
# argument the script builds an optimised development build into build/dev; a game given as
# the argument must be a development build too.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $# -ge 1 ]]; then
    game=$1
else
    cmake -S . -B build/dev -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLYPHFALL_DEV_BUILD=ON -DGLYPHFALL_TESTS=OFF \
        -DGLYPHFALL_BENCH=OFF >/dev/null
    cmake --build build/dev --target glyphfall --parallel "${GLYPHFALL_JOBS:-$(nproc)}"
    game=build/dev/glyphfall
fi
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

run() {  # run NAME SCRIPT [game args...]
    local name=$1 script=$2
    shift 2
    # Every fresh data folder is a first launch, which opens the welcome popup over the home
    # screen: close it first unless the script handles it.
    [[ $script == *StartButton* ]] || script=${script/wait 3.5\\n/wait 3.5\\npress StartButton\\nwait 0.5\\n}
    printf '%b' "$script" > "$work/$name.txt"
    "$game" --script "$work/$name.txt" --data-dir "$work/data-$name" "$@" > "$work/$name.out" 2> "$work/$name.log" || {
        echo "screenshots: $name failed:" >&2
        cat "$work/$name.out" >&2
        exit 1
    }
}

for lang in fa ar; do
    run "main-$lang" "wait 3.5\nscreenshot $out/main_$lang.png\nquit\n" --lang "$lang"
    # A level part-played: the first selectable word found, a letter hint on the picture.
    run "level-$lang" "wait 3.5\npress playButton\nawait board\nsolve\nwait 2.5\npress NextLevelButton\nawait level 2\nawait board\nwait 1.5\nscreenshot $out/level_start_$lang.png\npress Hint_letter\nwait 1\nscreenshot $out/level_$lang.png\nquit\n" --lang "$lang"
    run "complete-$lang" "wait 3.5\npress playButton\nawait board\nsolve\nwait 1.2\nscreenshot $out/level_complete_$lang.png\nquit\n" --lang "$lang"
done

# The settings popup as it opens, then with the largest text, Persian digits and colour-safe
# tiles chosen, and a level played under them (a tile hint shows the hinted tile's mark).
for lang in fa ar; do
    run "comfort-$lang" "wait 3.5\npress StartButton\nwait 0.5\npress SettingsButton\nwait 1\nscreenshot $out/settings_$lang.png\npress TextSize2\npress Digits1\ntap 370 1190\nwait 0.5\nscreenshot $out/settings_comfort_$lang.png\npress Close\nwait 1\npress playButton\nawait board\nwait 0.5\npress Hint_tile\nwait 1\nscreenshot $out/level_comfort_$lang.png\nquit\n" --lang "$lang"
done

# Every screen and popup in two themes, saffron (0) and night (1), the darkest: every label must
# follow the theme.
tour() {  # tour THEME NAME LANG
    local theme=$1 name=$2 lang=$3 p="$out/$2"
    run "tour-$name-$lang" "wait 3.5\nscreenshot ${p}_main_$lang.png\npress LevelListButton\nwait 1\nscreenshot ${p}_levels_$lang.png\nkey back\nwait 1\npress ThemesButton\nwait 1\nscreenshot ${p}_themes_$lang.png\nkey back\nwait 1\npress SettingsButton\nwait 1\nscreenshot ${p}_settings_$lang.png\npress Close\nwait 1\npress playButton\nawait board\nwait 1\nscreenshot ${p}_game_$lang.png\npress ExtraWords\nwait 1\nscreenshot ${p}_extra_words_$lang.png\npress Ok\nwait 1\nawait board\nsolve\nwait 1.2\nscreenshot ${p}_complete_$lang.png\nquit\n" --lang "$lang" --set "dev.active_theme=$theme"
}
for lang in fa ar; do
    tour 0 saffron "$lang"
    tour 1 night "$lang"
done

# The language popup, and the not-enough-coins popup (no letter hints left, no coins), in both
# themes.
for lang in fa ar; do
    for theme in 0 1; do
        name=$([[ $theme == 0 ]] && echo saffron || echo night)
        run "language-$name-$lang" "wait 3.5\npress LanguageButton\nwait 1\nscreenshot $out/${name}_language_$lang.png\nquit\n" \
            --lang "$lang" --set "dev.active_theme=$theme"
        run "nocoins-$name-$lang" "wait 3.5\npress playButton\nawait board\nwait 1\npress Hint_letter\nawait popup not_enough_coins\nwait 1\nscreenshot $out/${name}_no_coins_$lang.png\nquit\n" \
            --lang "$lang" --set "dev.active_theme=$theme" --set start_coins=0 --set hints.letter.start_amount=0
    done
done

# The no-connection popup: level 21's words from a host that is not there (port 9, nothing
# listening), then a retry that still finds no network.
offline=(--set content_url=http://127.0.0.1:9/arpic/ --set level_count_url=http://127.0.0.1:9/arorvalen.json
         --set probe_url=http://127.0.0.1:9/ --set dev.start_on_level=21)
for lang in fa ar; do
    run "offline-$lang" "wait 3.5\nawait catalogue\npress playButton\nawait popup internet_checker\nwait 0.6\nscreenshot $out/no_connection_$lang.png\nquit\n" --lang "$lang" "${offline[@]}"
done

for theme in 0 1 2 3 4; do
    run "theme-$theme" "wait 3.5\npress playButton\nawait board\nwait 1.5\nscreenshot $out/theme_$theme.png\nquit\n" --set "dev.active_theme=$theme"
done
# The promotion wall with its icons, served by the studio server on a free loopback port, and
# the challenge share's chooser and the toast after a capture.
server_bin=$(dirname "$game")/server/glyphfall-server
if [[ ! -x $server_bin ]]; then
    cmake --build build/dev --target glyphfall-server --parallel "${GLYPHFALL_JOBS:-$(nproc)}"
    server_bin=build/dev/server/glyphfall-server
fi
"$server_bin" --db "$work/studio.db" --port 0 --content "$PWD/content" > "$work/server.out" 2> "$work/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
base=""
for _ in {1..100}; do
    base=$(grep -o -m1 'http://127\.0\.0\.1:[0-9]*/' "$work/server.out" || true)
    [[ -n "$base" ]] && break
    sleep 0.1
done
[[ -n "$base" ]] || { echo "screenshots: the studio server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
studio() { "$server_bin" "$@" --db "$work/studio.db" > /dev/null 2>> "$work/server.log"; }
for icon in trophy star free_coins; do studio media add "demo-$icon.png" "assets/art/ui/$icon.png"; done
studio wall set "[
  {\"Icon\":\"${base}studio/demo-trophy.png\",\"Title\":\"Glyphfall Duel\",\"Desc\":\"Word battles with friends\",
   \"Package\":\"com.tessary.glyphfall.duel\",\"Gift\":50,\"CafeUrl\":\"https://cafebazaar.ir/app/com.tessary.glyphfall.duel\",
   \"GoogleUrl\":\"https://play.google.com/store/apps/details?id=com.tessary.glyphfall.duel\"},
  {\"Icon\":\"${base}studio/demo-star.png\",\"Title\":\"جدول ستاره\",\"Desc\":\"هر روز یک جدول تازه، با جایزه‌ی ستاره\",
   \"Package\":\"com.tessary.stars\",\"Gift\":30,\"CafeUrl\":\"https://cafebazaar.ir/app/com.tessary.stars\",\"GoogleUrl\":\"\"},
  {\"Icon\":\"${base}studio/demo-free_coins.png\",\"Title\":\"كنز الحروف\",\"Desc\":\"ابحث عن الكنز بين الحروف\",
   \"Package\":\"com.tessary.treasure\",\"Gift\":1200,\"CafeUrl\":\"https://cafebazaar.ir/app/com.tessary.treasure\",\"GoogleUrl\":\"\"}
]"
for lang in fa ar; do
    run "wall-$lang" "wait 3.5\npopup more_apps\nawait wall 20\nwait 2\nscreenshot $out/wall_$lang.png\nquit\n" --lang "$lang" \
        --set "wall_url=${base}studio/wall.json"
    run "share-$lang" "wait 3.5\npress playButton\nawait board\nwait 1\npress ChallengeButton\nawait popup share_chooser\nwait 1\nscreenshot $out/share_chooser_$lang.png\npress ShareToStory\nwait 0.8\nscreenshot $out/share_toast_$lang.png\nquit\n" --lang "$lang"
done

# Free coins: the rate prompt with four stars chosen (after level 6), the follow popup (after
# level 10), the free-coins panel, the store and the offer that follows it, and the video popups.
for lang in fa ar; do
    run "rate-$lang" "wait 3.5\npress playButton\nawait board\nsolve\nwait 2\ntap 390 1070\nwait 0.5\nscreenshot $out/rate_prompt_$lang.png\nquit\n" \
        --lang "$lang" --set dev.start_on_level=6
    run "follow-$lang" "wait 3.5\npress playButton\nawait board\nsolve\nwait 3.5\nscreenshot $out/follow_popup_$lang.png\nquit\n" \
        --lang "$lang" --set dev.start_on_level=10
    run "freecoins-$lang" "wait 3.5\npress FreeCoinsButton\nwait 1\nscreenshot $out/free_coins_$lang.png\nquit\n" --lang "$lang"
    run "store-$lang" "wait 3.5\npopup store\nwait 1\nscreenshot $out/store_$lang.png\npress BuyBundle0\nwait 0.3\nscreenshot $out/store_bought_$lang.png\npress Close\nawait popup free_coin\nwait 1\nscreenshot $out/free_coin_$lang.png\nquit\n" \
        --lang "$lang" --set dev.start_on_level=8
    run "dailyvideo-$lang" "wait 3.5\npopup daily_video\nwait 1\nscreenshot $out/daily_video_$lang.png\nquit\n" --lang "$lang"
    run "rewardeddaily-$lang" "wait 3.5\npopup rewarded_daily\nwait 1\nscreenshot $out/rewarded_daily_$lang.png\nquit\n" --lang "$lang"
done

# House ads from the studio server above: the banner band on the game screen (level 12, so
# LastCompletedLevel 11), an interstitial after level 12 counting down and then with its close
# button, and a rewarded video's countdown from the free-coins panel.
python3 tools/house_ad_pictures.py "$work/ads"
studio media add demo-banner.png "$work/ads/banner.png"
studio media add demo-full.png "$work/ads/full.png"
for kind in banner interstitial rewarded; do
    picture=$([[ $kind == banner ]] && echo demo-banner.png || echo demo-full.png)
    length=$([[ $kind == rewarded ]] && echo "--seconds 15" || true)
    # shellcheck disable=SC2086
    studio ads add "demo-$kind" --kind "$kind" --picture "${base}studio/$picture" --link "https://example.com/$kind" $length
done
ads=(--set "ads_url=${base}ads/inventory.json" --set interstitial_after_seconds=0 --set dev.start_on_level=12)
for lang in fa ar; do
    run "adbanner-$lang" "wait 3.5\nawait catalogue\nawait ad_ready banner 20\npress playButton\nawait board\nawait banner 10\nwait 1\nscreenshot $out/ad_banner_$lang.png\nquit\n" \
        --lang "$lang" "${ads[@]}"
    run "adinterstitial-$lang" "wait 3.5\nawait catalogue\nawait ad_ready interstitial 20\npress playButton\nawait board\nsolve\nawait ad interstitial 10\nwait 1\nscreenshot $out/ad_interstitial_count_$lang.png\nwait 4.5\nscreenshot $out/ad_interstitial_$lang.png\nquit\n" \
        --lang "$lang" "${ads[@]}"
    run "adrewarded-$lang" "wait 3.5\nawait ad_ready rewarded 20\npress FreeCoinsButton\nwait 1\npress VideoEntry\nawait ad rewarded 10\nwait 3\nscreenshot $out/ad_rewarded_$lang.png\nquit\n" \
        --lang "$lang" "${ads[@]}"
done

# The first levels' tutorial steps with their hands, on levels 1, 2, 3, 6 and 8 as a player
# reaches them (each level solved, each step put away); the first step in the night theme too.
tutorial() {  # tutorial LANG NAME [game args...]
    local lang=$1 name=$2 level shot
    shift 2
    local s="wait 3.5\npress playButton\nawait board\nwait 1.2\nscreenshot $out/tutorial_${name}drag_$lang.png\n"
    [[ -n $name ]] && { run "tutorial-$name$lang" "${s}quit\n" --lang "$lang" "$@"; return; }
    s+="press TutorialOk\n"
    for level in 2 3 4 5 6 7 8; do
        s+="solve\nwait 2.5\n"
        [[ $level == 7 ]] && s+="press Close\nwait 1.6\n"  # the rate prompt after level 6
        s+="press NextLevelButton\nawait level $level\nawait board\n"
        case $level in 2) shot=letter ;; 3) shot=tile ;; 6) shot=shuffle ;; 8) shot=extra_words ;; *) shot= ;; esac
        [[ -n $shot ]] && s+="wait 0.7\nscreenshot $out/tutorial_${shot}_$lang.png\npress TutorialOk\n"
    done
    run "tutorial-$lang" "${s}quit\n" --lang "$lang" "$@"
}
for lang in fa ar; do
    tutorial "$lang" ""
    tutorial "$lang" night_ --set dev.active_theme=1
done

# The daily gift as it opens and with the chosen box open; the gift-code popup from the
# settings, and its error (a server that is not there); the gift box flying over a level from
# level 10. The gift drawn is random, so the opened box may show any gift of the list.
for lang in fa ar; do
    run "daily-$lang" "wait 3.5\npress StartButton\nwait 1\nscreenshot $out/daily_gift_$lang.png\npress GiftBox1\nwait 2.6\nscreenshot $out/daily_gift_open_$lang.png\nquit\n" \
        --lang "$lang" --set dev.daily_gift_every_start=true
    run "giftcode-$lang" "wait 3.5\npress SettingsButton\nwait 1\npress GiftCodeButton\nwait 1\nscreenshot $out/gift_code_$lang.png\npress GiftCodeInput\ntype WINTER-25\npress CheckGiftButton\nawait reward gift_code_error 20\nwait 0.5\nscreenshot $out/gift_code_error_$lang.png\nquit\n" \
        --lang "$lang" --set gift_api_url=http://127.0.0.1:9/account/gift.php?gid=
    run "giftbox-$lang" "wait 3.5\npress playButton\nawait board\nawait reward gift_box_showing 60\nwait 1.5\nscreenshot $out/flying_gift_box_$lang.png\nquit\n" \
        --lang "$lang" --set dev.start_on_level=11 --set dev.gift_box_always=true
done
echo "screenshots: written to $out"

/*
 * Keeps one process-wide copy of the comfort settings in step with the preferences store. Awake
 * loads the copy, each setter checks its value, changes the copy and stores it, and all of them
 * finish in Apply, which pushes text scale and digits out and then raises Changed. Listeners can
 * therefore read the new values from the static getters.
 */
#include "ui/comfort_settings.h"

#include "lang/language_manager.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

namespace {

struct Values {
    int textSize = 0;
    bool reduceMotion = false;
    bool colourSafe = false;
    DigitStyle digits = DigitStyle::Latin;
};
Values current;

// A stored value out of range (a damaged or hand-edited store) falls back to the default.
int Stored(const char* key, int count) {
    const int v = Preferences::Default().GetInt(key, 0);
    if (v >= 0 && v < count) return v;
    Log::Warning("[ComfortSettings] Ignoring stored {} = {}", key, v);
    return 0;
}

}  // namespace

Event<>& ComfortSettings::Changed() {
    // Created on first use, so listeners can subscribe before a ComfortSettings component exists.
    static Event<> changed;
    return changed;
}

void ComfortSettings::Awake() {
    current.textSize = Stored(kTextSizeKey, kTextSizeSteps);
    // The count of 2 admits only 0 and 1; a stored 5 is logged and reads as off.
    current.reduceMotion = Stored(kReduceMotionKey, 2) == 1;
    current.colourSafe = Stored(kColourSafeKey, 2) == 1;
    const std::string digitsKey = DigitsKey();
    current.digits = DefaultDigits();
    // Stored is not used here because its fallback is always 0, while a missing or bad digit
    // choice has to fall back to the language's default.
    if (Preferences::Default().HasKey(digitsKey)) {
        const int v = Preferences::Default().GetInt(digitsKey, 0);
        if (v >= 0 && v < 3) current.digits = static_cast<DigitStyle>(v);
        else Log::Warning("[ComfortSettings] Ignoring stored {} = {}", digitsKey, v);
    }
    Apply();
}

void ComfortSettings::OnDestroy() {
    // Resets only the values in memory; the stored choices stay for the next Awake.
    current = {};
    Apply();
}

void ComfortSettings::Apply() const {
    // The index stays within the table because Stored and SetTextSize both admit only 0 to
    // kTextSizeSteps - 1.
    Text::SetSizeScale(kTextScales[static_cast<size_t>(current.textSize)]);
    StringExtensions::SetDigits(current.digits);
    Changed().Invoke();
}

void ComfortSettings::SetTextSize(int step) {
    if (step < 0 || step >= kTextSizeSteps) {
        Log::Warning("[ComfortSettings] No text size step {}", step);
        return;
    }
    current.textSize = step;
    Preferences::Default().SetInt(kTextSizeKey, step);
    Apply();
}

void ComfortSettings::SetReduceMotion(bool on) {
    current.reduceMotion = on;
    Preferences::Default().SetInt(kReduceMotionKey, on ? 1 : 0);
    Apply();
}

void ComfortSettings::SetColourSafe(bool on) {
    current.colourSafe = on;
    Preferences::Default().SetInt(kColourSafeKey, on ? 1 : 0);
    Apply();
}

void ComfortSettings::SetDigits(DigitStyle style) {
    const int v = static_cast<int>(style);
    // An enum class variable can hold a number that none of its names has, so the range is checked
    // before the value is stored.
    if (v < 0 || v > 2) {
        Log::Warning("[ComfortSettings] No digit style {}", v);
        return;
    }
    current.digits = style;
    Preferences::Default().SetInt(DigitsKey(), v);
    Apply();
}

int ComfortSettings::TextSize() { return current.textSize; }
bool ComfortSettings::ReduceMotion() { return current.reduceMotion; }
bool ComfortSettings::ColourSafe() { return current.colourSafe; }
DigitStyle ComfortSettings::Digits() { return current.digits; }

DigitStyle ComfortSettings::DefaultDigits() {
    return LanguageManager::IsPersian() ? DigitStyle::Persian : DigitStyle::Latin;
}

// Built from the current language on each call, so a choice made in one language is saved apart
// from the others.
std::string ComfortSettings::DigitsKey() { return kDigitsKey + LanguageManager::LangSaveExt(); }

}  // namespace Tessary::Glyphfall

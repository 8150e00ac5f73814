/*
 * Checks a script text as a whole, then runs its commands one by one against the live game and
 * writes a JSON line for each command it executes. Parse tests every line against a table of
 * argument counts and then by type, which is why Execute can index and convert arguments without
 * testing them again. Frames is the one place here that steps the engine; drags, waits and awaits
 * are all built on it. Board commands get their positions from the hooks, while await parses the
 * same state text that the state command prints. Execute hands an await's report to Run through a
 * member, and quit_ ends Run's loop.
 */
#include "app/automation.h"

#include <charconv>
#include <chrono>
#include <thread>
#include <cmath>
#include <ostream>
#include <sstream>

#include "platform/device/application.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"
#include "platform/base/json.h"
#include "platform/engine/scene.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {
namespace {

// Both limits are inclusive and leave out the command name: drag takes 4 coordinates and an
// optional fifth argument for the steps, hence 4 and 5.
struct Signature {
    const char* name;
    size_t minArgs, maxArgs;
};

// A new command needs a row here, a branch in Execute and, if its arguments have a type or range,
// one in CheckArgs. The 3 for await is condition, value and time-out; CheckArgs narrows it for
// conditions that take no value. The words of type are only counted here, as its text is cut from
// the source line.
constexpr Signature kCommands[] = {
    {"wait", 1, 1},  {"frames", 1, 1}, {"tap", 2, 2},    {"drag", 4, 5},       {"press", 1, 1},
    {"select-cells", 4, 4}, {"select", 1, 1}, {"solve", 0, 0}, {"key", 1, 1}, {"pause", 0, 0},
    {"resume", 0, 0}, {"screenshot", 1, 1}, {"quit", 0, 0}, {"state", 0, 0}, {"await", 1, 3},
    {"type", 1, 64}, {"popup", 1, 1},
};

// What `await` can wait for, each read from the `state` object: the condition's name, whether
// it takes a value (a screen or popup id, a number), and its test.
struct AwaitKind {
    const char* name;
    enum class Value { None, Text, Number } value;
    // A plain function pointer, so the table's lambdas must not capture anything. The value
    // arrives as text, empty for kinds that take none, and boardIdle is passed in because it comes
    // from the busy hook and not from the state object.
    bool (*holds)(const JsonValue& state, const std::string& value, bool boardIdle);
};

bool ListHas(const JsonValue& list, const std::string& item) {
    for (const auto& v : list.Items())
        if (v.AsString() == item) return true;
    return false;
}

// Number conditions compare decimal text, so a script has to write plain digits: 7, not 07.
constexpr AwaitKind kAwaitKinds[] = {
    {"screen", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return s["screen"].AsString() == v; }},
    {"popup", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return ListHas(s["popups"], v); }},
    {"no-popup", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return !ListHas(s["popups"], v); }},
    {"level", AwaitKind::Value::Number,
     [](const JsonValue& s, const std::string& v, bool) {
         // The null test comes first so that a state without a current level matches no number,
         // whatever the conversion of null would give.
         return !s["level"].IsNull() && std::to_string(s["level"].AsInt()) == v;
     }},
    {"logged_in", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["logged_in"].AsBool(false); }},
    // No backend call is waiting for its answer.
    {"backend_idle", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["backend_calls"].AsInt(-1) == 0; }},
    {"coins", AwaitKind::Value::Number,
     [](const JsonValue& s, const std::string& v, bool) { return std::to_string(s["coins"].AsInt()) == v; }},
    {"gift_coins", AwaitKind::Value::Number,
     [](const JsonValue& s, const std::string& v, bool) { return std::to_string(s["gift_coins"].AsInt()) == v; }},
    // A part of the invite flow that is showing: "reward_offer", "restore_offer", "redeem", "error".
    {"invite", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return s["invite"][v].AsBool(false); }},
    // Rewards: "gift_box_scheduled", "gift_box_showing", "gift_code_error", "gift_code_ready"...
    {"reward", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return s["rewards"][v].AsBool(false); }},
    {"last_completed", AwaitKind::Value::Number,
     [](const JsonValue& s, const std::string& v, bool) { return std::to_string(s["last_completed"].AsInt()) == v; }},
    // The promotion wall is open and has read its document (or given up on it).
    {"wall", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["wall"]["loaded"].AsBool(false); }},
    // The level catalogue is built (the play button knows the next level).
    {"catalogue", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["catalogue_loaded"].AsBool(false); }},
    // The full-screen ad showing: "interstitial", "rewarded", or "none" for no full-screen ad.
    {"ad", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) {
         const std::string shown = s["ads"]["full_screen"].AsString();
         return shown == (v == "none" ? "" : v);
     }},
    // The ad network has an ad of that kind loaded: "banner", "interstitial" or "rewarded".
    {"ad_ready", AwaitKind::Value::Text,
     [](const JsonValue& s, const std::string& v, bool) { return ListHas(s["ads"]["ready"], v); }},
    // The banner band showing on the game screen.
    {"banner", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["ads"]["banner"].AsBool(false); }},
    // The busy indicator is down (a rewarded video's spinner goes once the network reports).
    {"no-busy", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return !s["busy"].AsBool(true); }},
    // A board on the game screen that takes input now.
    {"board", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool idle) { return s["board"].Size() > 0 && idle; }},
    {"tutorial", AwaitKind::Value::Number,
     [](const JsonValue& s, const std::string& v, bool) { return std::to_string(s["tutorial"].AsInt(-1)) == v; }},
    {"no-tutorial", AwaitKind::Value::None,
     [](const JsonValue& s, const std::string&, bool) { return s["tutorial"].AsInt(-1) == -1; }},
};

constexpr float kDefaultAwaitSeconds = 30;

// The pointer leads into the constant table and stays valid. CheckArgs turns nullptr into a parse
// error, so Await can dereference the result for a command that came through Parse.
const AwaitKind* FindAwaitKind(const std::string& name) {
    for (const auto& k : kAwaitKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// The whole text must be a number: "12x" stops at the x and fails, and so do an empty text, a
// leading plus sign and a value too large for int. When no number can be read, out keeps its old
// value.
bool ToInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// stof throws on text that does not start with a number and on values out of range, which the
// catch turns into false. It also accepts "1.5s" after reading 3 of 4 characters, and "inf" or
// "nan", so the length and isfinite tests reject those. Since out is written before these tests,
// use it only after true.
bool ToFloat(const std::string& s, float& out) {
    try {
        size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// The result already includes the surrounding quotation marks; callers add none when they put it
// into a JSON line.
std::string Quote(const std::string& s) {
    std::string out;
    JsonWriter::AppendEscaped(out, s);
    return out;
}

// Typed checks of a command's arguments, shared by the parser and the runner.
bool CheckArgs(const ScriptCommand& c, std::string& error) {
    // Checks the half-open range from..to and stops at the last argument present, so the shared
    // call with 0 and 4 covers both the two numbers of tap and the four of drag. The message
    // counts from one: a bad args[2] is reported as argument 3.
    auto numbers = [&](size_t from, size_t to, bool integer) {
        for (size_t i = from; i < to && i < c.args.size(); ++i) {
            float f;
            int n;
            if (integer ? !ToInt(c.args[i], n) : !ToFloat(c.args[i], f)) {
                error = "argument " + std::to_string(i + 1) + " of " + c.name + " is not a number: " + c.args[i];
                return false;
            }
        }
        return true;
    };
    // Parse has checked the argument count by now, so args[0] exists in the branches that read it.
    // The returns below use the comma operator: the message is assigned first, then false is
    // returned.
    if (c.name == "wait") {
        float s;
        if (!ToFloat(c.args[0], s) || s < 0) return error = "wait needs seconds >= 0", false;
    } else if (c.name == "frames") {
        int n;
        if (!ToInt(c.args[0], n) || n < 0) return error = "frames needs a count >= 0", false;
    } else if (c.name == "tap" || c.name == "drag") {
        if (!numbers(0, 4, false)) return false;
        if (c.args.size() == 5) {
            int steps;
            if (!ToInt(c.args[4], steps) || steps < 1) return error = "drag steps must be >= 1", false;
        }
    } else if (c.name == "select-cells") {
        if (!numbers(0, 4, true)) return false;
    } else if (c.name == "key") {
        if (c.args[0] != "back") return error = "unknown key: " + c.args[0], false;
    } else if (c.name == "await") {
        const AwaitKind* kind = FindAwaitKind(c.args[0]);
        if (!kind) return error = "unknown await condition: " + c.args[0], false;
        // The number of words between the condition and the optional time-out. "level 5 20" has
        // valueArgs 1 and size 3, which is 2 + 1, so 20 is the time-out; "level 5" has size 2 and
        // gets the default. For "catalogue 20" valueArgs is 0 and size 2 again means a time-out.
        // Await repeats this arithmetic, so change both together.
        const size_t valueArgs = kind->value == AwaitKind::Value::None ? 0 : 1;
        if (c.args.size() < 1 + valueArgs) return error = "await " + c.args[0] + " needs a value", false;
        // The command table lets three arguments through for any condition; this stops "catalogue
        // 5 20", where only a time-out may follow the name.
        if (c.args.size() > 2 + valueArgs) return error = "too many arguments for await " + c.args[0], false;
        int number;
        if (kind->value == AwaitKind::Value::Number && (!ToInt(c.args[1], number) || number < 0))
            return error = "await " + c.args[0] + " needs a whole number >= 0: " + c.args[1], false;
        float seconds;
        if (c.args.size() == 2 + valueArgs && (!ToFloat(c.args.back(), seconds) || seconds <= 0))
            return error = "await needs a time-out in seconds > 0: " + c.args.back(), false;
    }
    return true;
}

}  // namespace

// Stops at the first bad line and returns nullopt, never a partial list. A script of blank lines
// and comments gives an empty list, which is a success, so callers must test the optional and not
// the size.
std::optional<std::vector<ScriptCommand>> AutomationScript::Parse(const std::string& text, std::string& error,
                                                                  int* errorLine) {
    std::vector<ScriptCommand> commands;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline leaves the carriage return of a CRLF line in place. Splitting into words would
        // drop it as white space, but type takes its text from the source line and would pass it
        // on to the input field.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        ScriptCommand c;
        c.line = lineNo;
        c.source = raw;
        // A # starts a comment only at the beginning of the first word; further along the line it
        // belongs to an argument.
        if (!(words >> c.name) || c.name[0] == '#') continue;  // blank lines and comments
        for (std::string w; words >> w;) c.args.push_back(w);
        const Signature* sig = nullptr;
        for (const auto& s : kCommands)
            if (c.name == s.name) sig = &s;
        // Set before the checks so that each failure return below carries the line number,
        // whichever check fails.
        if (errorLine) *errorLine = lineNo;
        if (!sig) {
            error = "line " + std::to_string(lineNo) + ": unknown command: " + c.name;
            return std::nullopt;
        }
        if (c.args.size() < sig->minArgs || c.args.size() > sig->maxArgs) {
            error = "line " + std::to_string(lineNo) + ": wrong number of arguments for " + c.name;
            return std::nullopt;
        }
        std::string why;
        if (!CheckArgs(c, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        }
        commands.push_back(std::move(c));
    }
    // Lines count from 1, so 0 means that no line failed.
    if (errorLine) *errorLine = 0;
    return commands;
}

// The quit test comes before each step, so a quit during one frame prevents the next. After a quit
// this returns without stepping, and loops that rely on it for progress need a quit test of their
// own.
void AutomationScript::Frames(int n) {
    for (int i = 0; i < n && !Application::IsQuitRequested(); ++i) {
        Engine::Step(Engine::kHeadlessStep);
        if (hooks_.afterFrame) hooks_.afterFrame();
    }
}

// Needs steps >= 1 and takes steps + 2 frames. Press, each move and release get a frame of their
// own, so the game sees the pointer travel instead of jump. With 10 steps from x = 100 to x = 200
// the moves go to 110, 120 and so on up to 200, in 12 frames. The cast keeps i / steps from being
// an integer division, which would give 0 until the last step.
void AutomationScript::Drag(Vec2 from, Vec2 to, int steps) {
    Input::QueuePointerDown(from);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
        Input::QueuePointerMove(Vec2::Lerp(from, to, static_cast<float>(i) / steps));
        Frames(1);
    }
    Input::QueuePointerUp(to);
    Frames(1);
}

// True once the board is idle, or at once when there is no busy hook. False means a quit or a
// board still busy after both budgets; callers that go on to ask for positions must stop then.
bool AutomationScript::WaitIdle(int maxFrames) {
    if (!hooks_.busy) return true;
    // Boards come from a worker thread: besides the frame budget, give it real time on a busy
    // machine before calling the board stuck.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int i = 0; hooks_.busy(); ++i) {
        // Frames does nothing after a quit, so without this test the loop would spin until the
        // deadline.
        if (Application::IsQuitRequested()) return false;
        // Both limits have to run out before the wait fails. A fast headless run may use up 600
        // frames, ten seconds of game time, in far less real time; it then goes on stepping with a
        // pause of 1 ms per frame until the 15 seconds are over.
        if (i >= maxFrames) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Frames(1);
    }
    return true;
}

namespace {
// Depth first, parent before children, so the first match wins when names repeat. An inactive
// object rules out its whole subtree. An object with the right name but no interactable button
// does not end the search, which continues among its children.
Button* FindActiveButton(const Object& o, const std::string& name) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() == name)
        if (auto* b = o.GetComponent<Button>(); b && b->IsInteractable()) return b;
    for (auto& child : o.children())
        if (Button* b = FindActiveButton(*child, name)) return b;
    return nullptr;
}

// The same walk and the same rules as for buttons, applied to input fields.
InputField* FindActiveInput(const Object& o, const std::string& name) {
    if (!o.activeInHierarchy()) return nullptr;
    if (o.name() == name)
        if (auto* f = o.GetComponent<InputField>(); f && f->interactable) return f;
    for (auto& child : o.children())
        if (InputField* f = FindActiveInput(*child, name)) return f;
    return nullptr;
}
}  // namespace

// Relies on the checks made by Parse. A time-out is no error: the report says "met":false, the
// line still counts as ok and the script goes on, so whoever reads the output has to look at
// "met".
std::string AutomationScript::Await(const ScriptCommand& c) {
    const AwaitKind& kind = *FindAwaitKind(c.args[0]);
    const size_t valueArgs = kind.value == AwaitKind::Value::None ? 0 : 1;
    const std::string value = valueArgs ? c.args[1] : std::string();
    float limit = kDefaultAwaitSeconds;
    if (c.args.size() == 2 + valueArgs) ToFloat(c.args.back(), limit);

    // Real time, not game time: what is awaited (a download, a board from the worker) takes
    // as long as it takes, however fast headless frames run.
    const auto start = std::chrono::steady_clock::now();
    // The limit goes through a duration in double, so that a time-out such as 0.5 keeps its
    // fraction.
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limit));
    int frames = 0;
    bool met = false;
    for (;;) {
        // The state is built and parsed anew in each pass, and the first pass comes before any
        // step: a condition that already holds reports 0 frames. Text that does not parse counts
        // as not met.
        const auto parsed = JsonReader::Parse(hooks_.state ? hooks_.state() : std::string("{}"));
        const bool idle = !hooks_.busy || !hooks_.busy();
        if (parsed && kind.holds(*parsed.document, value, idle)) {
            met = true;
            break;
        }
        // Tested after the condition, so one that became true during the last step is still
        // reported as met even if the deadline passed meanwhile.
        if (Application::IsQuitRequested() || std::chrono::steady_clock::now() >= deadline) break;
        Frames(1);
        ++frames;
        // Past the first few seconds of game time the wait is for another thread or the
        // network: leave the machine to them.
        if (frames > 300) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ostringstream report;
    // Only the members, without braces, because Run places them inside its own object. Seconds are
    // rounded to milliseconds: 1.23456 becomes 1235 / 1000, which is 1.235.
    report << "\"met\":" << (met ? "true" : "false") << ",\"frames\":" << frames << ",\"seconds\":"
           << std::round(waited * 1000) / 1000;
    return report.str();
}

// False with error set ends the script. Only state fills result. The helpers f and n ignore
// whether the conversion worked, because Parse has already refused arguments that are not numbers.
bool AutomationScript::Execute(const ScriptCommand& c, std::string& error, std::string& result) {
    auto f = [&](size_t i) { float v = 0; ToFloat(c.args[i], v); return v; };
    auto n = [&](size_t i) { int v = 0; ToInt(c.args[i], v); return v; };
    if (c.name == "wait") {
        // Seconds become the nearest number of frames at 60 per second: 0.51 gives 30.6 + 0.5, cut
        // to 31, and 0.005 gives 0.8, cut to 0, so a very short wait steps nothing.
        Frames(static_cast<int>(f(0) * 60 + 0.5f));
    } else if (c.name == "frames") {
        Frames(n(0));
    } else if (c.name == "tap") {
        // Press and release are queued together and share the one frame that follows, unlike a
        // drag, which spreads them out.
        Input::QueuePointerDown({f(0), f(1)});
        Input::QueuePointerUp({f(0), f(1)});
        Frames(1);
    } else if (c.name == "drag") {
        Drag({f(0), f(1)}, {f(2), f(3)}, c.args.size() == 5 ? n(4) : 10);
    } else if (c.name == "press") {
        Button* button = nullptr;
        // All roots are searched for a button before any input field is considered, so a button
        // wins over a field of the same name.
        for (auto& root : Scene::Current().roots())
            if ((button = FindActiveButton(*root, c.args[0]))) break;
        if (!button) {
            // An input field takes the focus, as a press on it would give it.
            InputField* field = nullptr;
            for (auto& root : Scene::Current().roots())
                if ((field = FindActiveInput(*root, c.args[0]))) break;
            if (!field) return error = "no active button named " + c.args[0], false;
            field->ActivateInputField();
            Frames(1);
            return true;
        }
        // Calls the button directly instead of queueing a pointer event, so the script needs its
        // name but no coordinates.
        button->Press();
        Frames(1);
    } else if (c.name == "select-cells") {
        if (!hooks_.cellPosition) return error = "no board in this scene", false;
        // The board may still be in the making: its cells exist only once it is done.
        if (!WaitIdle(600)) return error = "the board stayed busy", false;
        // Arguments come as row, column, row, column. The positions are asked for only after the
        // wait, and either one may be absent for a cell outside the board.
        auto a = hooks_.cellPosition(n(0), n(1));
        auto b = hooks_.cellPosition(n(2), n(3));
        if (!a || !b) return error = "cell outside the board", false;
        Drag(*a, *b, 10);
    } else if (c.name == "select") {
        if (!hooks_.wordDrag) return error = "no board in this scene", false;
        if (!WaitIdle(600)) return error = "the board stayed busy", false;
        auto drag = hooks_.wordDrag(c.args[0]);
        if (!drag) return error = "word is not selectable: " + c.args[0], false;
        Drag(drag->first, drag->second, 10);
    } else if (c.name == "solve") {
        if (!hooks_.remainingWords || !hooks_.wordDrag) return error = "no board in this scene", false;
        // Limits the loop to 200 rounds, so words that never become selectable cannot keep it
        // running. A round makes one drag or waits 30 frames, half a second of game time.
        int guard = 0;
        while (!Application::IsQuitRequested() && guard++ < 200) {
            if (!WaitIdle(600)) return error = "the board stayed busy", false;
            // Read again in each round, since the drag before may have changed which words remain.
            const auto words = hooks_.remainingWords();
            if (words.empty()) break;
            std::optional<std::pair<Vec2, Vec2>> drag;
            // Takes the first word, in the hook's order, that can be dragged now; words that
            // cannot are tried again in the next round.
            for (const auto& w : words)
                if ((drag = hooks_.wordDrag(w))) break;
            if (!drag) {
                Frames(30);  // a reshuffle is on its way
                continue;
            }
            Drag(drag->first, drag->second, 10);
        }
        // Waits for the board after the last drag; the outcome does not change what the command
        // reports.
        WaitIdle(600);
    } else if (c.name == "key") {
        // The argument is not read here because Parse lets only "back" through; it is sent as the
        // Escape key.
        Input::QueueKeyDown(KeyCode::Escape);
        Frames(1);
    } else if (c.name == "pause") {
        // Focus goes after the pause and returns before its end, so resume undoes the two steps in
        // reverse order. Neither command steps a frame.
        Application::SetPaused(true);
        Application::SetFocused(false);
    } else if (c.name == "resume") {
        Application::SetFocused(true);
        Application::SetPaused(false);
    } else if (c.name == "screenshot") {
        if (!hooks_.screenshot || !hooks_.screenshot(c.args[0])) return error = "could not write " + c.args[0], false;
    } else if (c.name == "quit") {
        // Two separate stops: quit_ keeps Run from starting the next command, while Frames and the
        // waits look at the application's quit request.
        quit_ = true;
        Application::Quit();
    } else if (c.name == "state") {
        result = hooks_.state ? hooks_.state() : "{}";
    } else if (c.name == "await") {
        awaitReport_ = Await(c);
    } else if (c.name == "popup") {
        // Exists is asked first so that Instance is called only when there is a manager. Without
        // one, known stays false and the return below comes before popups is used.
        PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr;
        bool known = false;
        if (popups)
            for (const auto& info : popups->popupInfos) known = known || info.popupId == c.args[0];
        if (!known) return error = "no popup with the id " + c.args[0], false;
        popups->Show(c.args[0]);
        Frames(1);
    } else if (c.name == "type") {
        InputField* field = InputField::Focused();
        // Typing does not choose a field; something before it, such as a press on the field's
        // name, must have given one the focus.
        if (!field) return error = "no input field has the focus", false;
        // The text is the rest of the line, inner spaces kept.
        const std::size_t at = c.source.find_first_not_of(" \t", c.source.find(c.name) + c.name.size());
        // For "type  hi  there" the search starts behind the command name, skips the two blanks
        // and passes "hi  there". Blanks at the end of the line are passed on as well.
        field->ProcessText(at == std::string::npos ? std::string() : c.source.substr(at));
        Frames(1);
    }
    return true;
}

// Stops at the first failed command with 2; reaching the end or a quit command gives 0. Each line
// is flushed as soon as it is written, so a program reading the output can follow the run.
int AutomationScript::Run(const std::vector<ScriptCommand>& commands) {
    for (const auto& c : commands) {
        if (quit_) break;
        std::string error, result;
        if (!Execute(c, error, result)) {
            out_ << "{\"line\":" << c.line << ",\"command\":" << Quote(c.name) << ",\"ok\":false,\"error\":"
                 << Quote(error) << ",\"text\":" << Quote(c.source) << "}\n";
            out_.flush();
            return 2;
        }
        out_ << "{\"line\":" << c.line << ",\"command\":" << Quote(c.name) << ",\"ok\":true";
        if (!awaitReport_.empty()) out_ << "," << awaitReport_;
        // Without this, the line of the next command would repeat the report of the last await.
        awaitReport_.clear();
        if (!result.empty()) out_ << ",\"state\":" << result;
        out_ << "}\n";
        out_.flush();
    }
    return 0;
}

}  // namespace Tessary::Glyphfall

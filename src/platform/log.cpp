/*
 * Passes log lines to the live captures and then to the installed sink or, without one, to an
 * spdlog logger on stderr. The settings, the sink and the capture list sit in one LogState, and
 * Write holds its mutex for the whole delivery. That mutex is not recursive, so a sink must not
 * log or change log settings from inside its call.
 */
#include "platform/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace Tessary {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<Log::Capture*> captures;
    std::shared_ptr<spdlog::logger> logger;
    Log::Sink sink;
    // Compared in Write only when a sink is set; the spdlog logger filters by its own level, which
    // SetConsoleLevel changes along with this one.
    LogLevel level = LogLevel::Info;
    bool quiet = false;

    LogState() {
        // stderr keeps standard output free for tools and automation results.
        logger = spdlog::stderr_color_mt("glyphfall");
        logger->set_pattern("%^%L%$ %H:%M:%S.%e %v");
        logger->set_level(spdlog::level::info);
    }
};

LogState& State() {
    // Built on first use, so logging already works while other static objects are being
    // constructed.
    static LogState state;
    return state;
}

spdlog::level::level_enum ToSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warning: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) { Write(level, text, {}); }

void Log::Write(LogLevel level, std::string_view text, std::string_view fields) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Comes before the quiet and level checks, so captures also record lines that are not printed.
    for (auto* capture : state.captures) capture->lines.push_back({level, std::string(text)});
    if (state.quiet) return;
    // The text is passed as an argument, so braces in it are not taken for format fields.
    if (!state.sink) state.logger->log(ToSpd(level), "{}", text);
    else if (level >= state.level) state.sink(level, text, fields);
}

void Log::SetSink(Sink sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

void Log::SetConsoleLevel(LogLevel level) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.level = level;
    state.logger->set_level(ToSpd(level));
}

void Log::SetQuiet(bool quiet) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.quiet = quiet;
}

Log::Capture::Capture() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.captures.push_back(this);
}

Log::Capture::~Capture() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Unregisters by address under the lock, so Write cannot append to a destroyed capture.
    std::erase(state.captures, this);
}

int Log::Capture::Count(LogLevel level, std::string_view fragment) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& line) {
        return line.level == level && line.text.find(fragment) != std::string::npos;
    }));
}

bool Log::Capture::Contains(std::string_view fragment) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& line) { return line.text.find(fragment) != std::string::npos; });
}

bool Log::Capture::ContainsLine(LogLevel level, std::string_view text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& line) { return line.level == level && line.text == text; });
}

}  // namespace Tessary

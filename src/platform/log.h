#pragma once
// The game's log: three levels over spdlog, and a capture sink that tests read.
//
//   Log::Info / Warning / Error   plain text, or a fmt format string with arguments
//   Log::Capture                  while alive, records every line (tests)

#include <fmt/format.h>

#include <functional>

#include <string>
#include <string_view>
#include <vector>

namespace Tessary {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Write(LogLevel level, std::string_view text);
    // The same with members for a structured log (a JSON object's inside: "\"status\":200");
    // the plain console ignores them.
    static void Write(LogLevel level, std::string_view text, std::string_view fields);

    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }

    template <class A, class... As>
    static void Info(fmt::format_string<A, As...> f, A&& a, As&&... as) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(a), std::forward<As>(as)...));
    }
    template <class A, class... As>
    static void Warning(fmt::format_string<A, As...> f, A&& a, As&&... as) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a), std::forward<As>(as)...));
    }
    template <class A, class... As>
    static void Error(fmt::format_string<A, As...> f, A&& a, As&&... as) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(a), std::forward<As>(as)...));
    }

    // Lines below this level are not printed (they still reach captures).
    static void SetConsoleLevel(LogLevel level);
    // Prints nothing at all; tests and tools use it to keep their output clean.
    static void SetQuiet(bool quiet);
    // Replaces the console with `sink` (empty: the console again), called one line at a time
    // for lines at or above the console level. Captures still see every line.
    using Sink = std::function<void(LogLevel level, std::string_view text, std::string_view fields)>;
    static void SetSink(Sink sink);

    struct Line {
        LogLevel level;
        std::string text;
    };

    // Records lines written while it lives; captures nest (each sees every line).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        const std::vector<Line>& Lines() const { return lines; }
        // Number of lines of that level containing the fragment.
        int Count(LogLevel level, std::string_view fragment) const;
        bool Contains(LogLevel level, std::string_view fragment) const { return Count(level, fragment) > 0; }
        bool Contains(std::string_view fragment) const;
        // A line of that level that is exactly the text, nothing appended.
        bool ContainsLine(LogLevel level, std::string_view text) const;
        void Clear() { lines.clear(); }

    private:
        friend class Log;
        std::vector<Line> lines;
    };
};

}  // namespace Tessary

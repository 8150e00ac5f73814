/*
 * Turns each log message into one text or JSON line and writes it to standard error or a file.
 * Start chooses the format and stream, then installs a sink on Log that hands messages to Write
 * until the destructor clears it. Write, Reopen and the destructor take the same mutex around the
 * stream, so a line lands in either the old file or the new one, not partly in both.
 */
#include "log_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/json.h"

namespace Tessary::Server {

namespace {

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

char LevelLetter(LogLevel level) { return level == LogLevel::Info ? 'I' : level == LogLevel::Warning ? 'W' : 'E'; }

// Appending, owner-only, and not inherited by the mailer's or anyone's child processes.
std::FILE* OpenLog(const std::filesystem::path& file) {
    // O_CREAT lets Reopen make a fresh file once rotation has moved the old one away; O_APPEND
    // puts each write at the current end, even if the file was truncated meanwhile.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) return nullptr;
    std::FILE* out = fdopen(fd, "a");
    // Once fdopen succeeds, fclose closes the descriptor too; only on failure is it still ours to
    // close.
    if (!out) close(fd);
    return out;
}

}  // namespace

LogSetup::~LogSetup() {
    // The sink calls Write on this object, so it goes before the stream is closed.
    Log::SetSink({});
    std::lock_guard lock(mutex_);
    if (out_ && out_ != stderr) std::fclose(out_);
    out_ = nullptr;
}

std::string LogSetup::UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so both halves name one instant:
    // 1700000000123 ms leaves 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Overwrites strftime's terminator after 19 characters; the padding turns 7 into ".007Z",
    // which keeps every stamp equally wide.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

std::string LogSetup::Format(bool json, std::string_view time, LogLevel level, std::string_view text,
                             std::string_view fields) {
    // Text lines drop the fields; only JSON carries them.
    if (!json) return std::string(time) + " " + LevelLetter(level) + " " + std::string(text);
    // "[Server] Serving content" is tag "Server", message "Serving content".
    std::string_view tag, message = text;
    // Without a "] " after the bracket the tag stays empty and the whole text is the message.
    if (text.starts_with('[')) {
        const auto close = text.find("] ");
        if (close != std::string_view::npos) {
            tag = text.substr(1, close - 1);
            message = text.substr(close + 2);
        }
    }
    std::string line = "{\"time\":";
    JsonWriter::AppendEscaped(line, time);
    line += ",\"level\":";
    JsonWriter::AppendEscaped(line, LevelName(level));
    line += ",\"tag\":";
    JsonWriter::AppendEscaped(line, tag);
    line += ",\"message\":";
    JsonWriter::AppendEscaped(line, message);
    if (!fields.empty()) {
        line += ',';
        // Pasted unescaped, so the caller passes finished JSON members such as "status":200,
        // without braces or a leading comma.
        line += fields;
    }
    line += '}';
    return line;
}

bool LogSetup::Start(const std::string& format, const std::filesystem::path& file) {
    {
        std::lock_guard lock(mutex_);
        json_ = format == "json";
        file_ = file;
        out_ = stderr;
        if (!file.empty()) {
            out_ = OpenLog(file);
            if (!out_) {
                // Goes straight to stderr because our sink is not installed on this path.
                std::fprintf(stderr, "glyphfall-server: cannot open the log file \"%s\": %s\n", file.c_str(),
                             std::strerror(errno));
                return false;
            }
        }
    }
    Log::SetSink([this](LogLevel level, std::string_view text, std::string_view fields) { Write(level, text, fields); });
    return true;
}

void LogSetup::Reopen() {
    std::FILE* fresh = nullptr;
    int error = 0;
    {
        std::lock_guard lock(mutex_);
        if (file_.empty()) return;
        fresh = OpenLog(file_);
        // Copied at once, before later calls can change errno; it is read only when opening
        // failed.
        error = errno;
        if (fresh) {
            std::fclose(out_);
            out_ = fresh;
        }
    }
    // Logged after the mutex is released: the message comes back through the sink to Write, which
    // locks the same non-recursive mutex and would deadlock.
    if (fresh) Log::Info("[Server] Log file reopened");
    else Log::Error("[Server] Cannot reopen the log file {}: {}", file_.string(), std::strerror(error));
}

void LogSetup::Write(LogLevel level, std::string_view text, std::string_view fields) {
    // Built before locking to keep the lock short, so lines from two threads may land slightly out
    // of time order.
    const std::string line = Format(json_, UtcNow(), level, text, fields) + "\n";
    std::lock_guard lock(mutex_);
    if (!out_) return;
    std::fwrite(line.data(), 1, line.size(), out_);
    // Flushed per line, so a crash does not lose lines still sitting in the stdio buffer.
    std::fflush(out_);
}

}  // namespace Tessary::Server

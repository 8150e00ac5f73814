#pragma once
// Where and how glyphfall-server writes its log: every line starts with the UTC time and its
// zone ("2027-01-04T15:25:24.123Z"); "text" lines read like the console's, "json" lines are one
// object each ("time", "level", "tag", "message" and, for requests, "method", "path", "route",
// "status", "bytes", "ms", "client") for log shippers. Standard error, or a file that Reopen
// (on SIGHUP, after logrotate moved it) opens again under its name.

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace Tessary::Server {

class LogSetup {
public:
    LogSetup() = default;
    ~LogSetup();
    LogSetup(const LogSetup&) = delete;
    LogSetup& operator=(const LogSetup&) = delete;

    // format "text" or "json"; an empty file is standard error. False (said on stderr) when
    // the file cannot be opened. Takes over Log's output until destroyed.
    bool Start(const std::string& format, const std::filesystem::path& file);
    // Opens the file again; a failure keeps the old one and says so.
    void Reopen();

    // One line as Start's format writes it, without the newline (tests read it).
    static std::string Format(bool json, std::string_view time, LogLevel level, std::string_view text,
                              std::string_view fields);
    static std::string UtcNow();  // "2027-01-04T15:25:24.123Z"

private:
    void Write(LogLevel level, std::string_view text, std::string_view fields);

    std::mutex mutex_;
    bool json_ = false;
    std::filesystem::path file_;
    std::FILE* out_ = nullptr;  // stderr or the file, under mutex_
};

}  // namespace Tessary::Server

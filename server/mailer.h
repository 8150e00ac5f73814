#pragma once
// Outgoing mail (login codes). With an SMTP address the message goes out through libcurl;
// without one it is written as an .eml file to an outbox folder, where a developer (or a
// test) opens it. Neither ever logs a message's body.
//
//   smtp://relay.example:587   STARTTLS required (plain text only to a loopback relay)
//   smtps://relay.example:465  TLS from the start
// The relay's user and password come from GLYPHFALL_SMTP_USER and GLYPHFALL_SMTP_PASSWORD,
// so they never stand in a command line that other users can list.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Tessary::Server {

struct MailMessage {
    std::string from;  // "Name <address>" or an address
    std::string to;    // an address checked by the caller (no line breaks, one '@')
    std::string subject;
    std::string body;  // UTF-8 text
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual bool Send(const MailMessage& message) = 0;

    // The message as RFC 5322 text with a base64 UTF-8 body.
    static std::string Compose(const MailMessage& message, std::int64_t now);
    static std::string AddressOf(const std::string& mailbox);  // "A <a@b>" -> "a@b"
};

class OutboxMailer final : public Mailer {
public:
    // A login code is valid for 15 minutes; its mail is removed at a later send after that.
    static constexpr int kKeepSeconds = 15 * 60;
    explicit OutboxMailer(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool Send(const MailMessage& message) override;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(std::string url) : url_(std::move(url)) {}
    bool Send(const MailMessage& message) override;

private:
    std::string url_;
};

std::unique_ptr<Mailer> MakeMailer(const std::string& smtpUrl, const std::filesystem::path& outbox);

}  // namespace Tessary::Server

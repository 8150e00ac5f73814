/*
 * Composes a message as mail text and delivers it, either as a file in an outbox folder or through
 * libcurl to an SMTP relay. MakeMailer makes that choice once, from whether a relay URL is given.
 * Both Send methods get their text from Compose and return whether delivery worked. A mailer keeps
 * only its folder or URL; each send opens and releases its own file or curl handle, so no
 * connection carries over to the next.
 */
#include "mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/log.h"
#include "secrets.h"

namespace Tessary::Server {

namespace {

// Encodes three bytes as four characters and pads a short last group with '=': "Hi" becomes
// "SGk=". Lines break after 76 characters (57 input bytes), the MIME maximum. Empty input gives
// empty output.
std::string Base64Lines(std::string_view data) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Plain char may be signed; without the cast a UTF-8 byte above 127 could give a negative
        // table index.
        const auto b0 = static_cast<unsigned char>(data[i]);
        const auto b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0u;
        const auto b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0u;
        out += kTable[b0 >> 2];
        out += kTable[((b0 & 3) << 4) | (b1 >> 4)];
        out += i + 1 < data.size() ? kTable[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += i + 2 < data.size() ? kTable[b2 & 63] : '=';
        if ((column += 4) >= 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // Ends a partly filled last line; at column 0 the loop has just written the break, or there
    // was no data.
    if (column) out += "\r\n";
    return out;
}

bool IsLoopbackHost(const std::string& url) {
    CURLU* parsed = curl_url();
    char* host = nullptr;
    bool loopback = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        const std::string h = host;
        loopback = h == "localhost" || h == "[::1]" || h == "::1" || h.rfind("127.", 0) == 0;
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return loopback;
}

// A read position in text owned elsewhere; that text has to live until the transfer ends.
struct Upload {
    std::string_view data;
    std::size_t sent = 0;
};

// libcurl calls this until it returns 0, which ends the message. With 100 bytes left and a 64-byte
// buffer it returns 64, then 36, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

}  // namespace

// Searches from the end, so a '<' inside the display name does not mislead it. Without a proper
// bracket pair the input comes back unchanged.
std::string Mailer::AddressOf(const std::string& mailbox) {
    const auto open = mailbox.rfind('<');
    const auto close = mailbox.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return mailbox.substr(open + 1, close - open - 1);
    return mailbox;
}

std::string Mailer::Compose(const MailMessage& message, std::int64_t now) {
    const std::time_t t = static_cast<std::time_t>(now);
    // The Message-ID takes the sender's domain, or "localhost" when the address has no '@'.
    const std::string domain = [&] {
        const std::string from = AddressOf(message.from);
        const auto at = from.find('@');
        return at == std::string::npos ? std::string("localhost") : from.substr(at + 1);
    }();
    return fmt::format(
        "From: {}\r\nTo: <{}>\r\nSubject: {}\r\nDate: {:%a, %d %b %Y %H:%M:%S +0000}\r\nMessage-ID: <{}@{}>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n{}",
        message.from, message.to, message.subject, fmt::gmtime(t), Secrets::RandomHex(12), domain,
        Base64Lines(message.body));
}

bool OutboxMailer::Send(const MailMessage& message) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        Log::Error("[Mail] Cannot create the outbox \"{}\": {}", folder_.string(), ec.message());
        return false;
    }
    // One clock reading supplies both seconds and nanoseconds; two readings could straddle a
    // second and break the name order.
    const auto stamp = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(stamp).count();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count() % 1'000'000'000;
    // Sorted by name is sorted by time, to the nanosecond.
    const std::string name = fmt::format("{:%Y%m%d-%H%M%S}-{:09d}-{}", fmt::gmtime(static_cast<std::time_t>(now)),
                                         nanos, Secrets::RandomHex(4));
    // In the same folder as the final name, since a rename is atomic only within one filesystem.
    // The ".tmp" ending also keeps it out of the ".eml" cleanup below.
    const auto temporary = folder_ / (name + ".tmp");
    const auto final = folder_ / (name + ".eml");
    const std::string text = Compose(message, now);
    // Written whole, then renamed, so a reader never sees half a message; only we may read it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    // write may accept fewer bytes than asked, so each round continues from what is already done.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // close can report a delayed write error, so its result counts before the rename.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok) std::filesystem::rename(temporary, final, ec);
    if (!ok || ec) {
        // The failure is already decided, so overwriting ec here is harmless; removing a file that
        // was never created is no error.
        std::filesystem::remove(temporary, ec);
        Log::Error("[Mail] Cannot write a message to the outbox \"{}\"", folder_.string());
        return false;
    }
    Log::Info("[Mail] Message to the outbox: {}", final.filename().string());
    // A mail outlives its code by nothing: older messages (codes that have expired) go.
    const auto stale = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(kKeepSeconds);
    // Runs only after a successful send, and a failed removal does not change the result, because
    // the new message is already in place.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        std::error_code entryError;
        // On an error last_write_time returns the earliest possible time, which would look stale,
        // so entryError is checked as well.
        if (entry.path().extension() == ".eml" && entry.last_write_time(entryError) < stale && !entryError)
            std::filesystem::remove(entry.path(), entryError);
    }
    return true;
}

bool SmtpMailer::Send(const MailMessage& message) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const std::string text = Mailer::Compose(message, std::time(nullptr));
    // Only views the text, which therefore stays in scope until curl_easy_perform returns.
    Upload upload{text};
    // The envelope takes the bare address in angle brackets; the display name appears only in the
    // From header.
    const std::string from = "<" + AddressOf(message.from) + ">";
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
    // With smtps TLS starts before any SMTP command, so no STARTTLS setting is needed. Otherwise
    // CURLUSESSL_ALL fails the send if the relay offers no TLS, while CURLUSESSL_TRY goes on in
    // plain text.
    const bool implicitTls = url_.rfind("smtps://", 0) == 0;
    const char* user = std::getenv("GLYPHFALL_SMTP_USER");
    const char* password = std::getenv("GLYPHFALL_SMTP_PASSWORD");

    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for its time-outs, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Bounds the whole transfer, connecting included, so a stuck relay blocks the caller for about
    // 30 seconds at most.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // A login code in clear text over the internet is as good as public.
    if (!implicitTls) curl_easy_setopt(curl, CURLOPT_USE_SSL, IsLoopbackHost(url_) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    // Unset variables leave the login options alone, for a relay that asks for none.
    if (user) curl_easy_setopt(curl, CURLOPT_USERNAME, user);
    if (password) curl_easy_setopt(curl, CURLOPT_PASSWORD, password);

    const CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the recipient list, so it is freed only after the transfer.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        Log::Error("[Mail] Sending through the SMTP relay failed: {}", curl_easy_strerror(rc));
        return false;
    }
    // Success means the relay accepted the message, not that it reached the mailbox.
    Log::Info("[Mail] Message handed to the SMTP relay");
    return true;
}

// A non-empty URL wins, and the outbox path is then ignored.
std::unique_ptr<Mailer> MakeMailer(const std::string& smtpUrl, const std::filesystem::path& outbox) {
    if (!smtpUrl.empty()) return std::make_unique<SmtpMailer>(smtpUrl);
    return std::make_unique<OutboxMailer>(outbox);
}

}  // namespace Tessary::Server

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "platform/log.h"
#include "support/fake_notifications.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A server that refuses an upload closes while the client still writes; cpp-httplib's client
    // writes without MSG_NOSIGNAL, and that must fail the request, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Tests read the log through captures; the console stays for failures only.
    if (!std::getenv("GLYPHFALL_TEST_LOG")) Tessary::Log::SetQuiet(true);
    // No test schedules reminders with the desktop's own service manager.
    Tessary::LocalNotifications::Install(std::make_unique<Tessary::FakeLocalNotifications>());
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "platform/base/log.h"
// The server's suites see only the engine's base, which has no reminders.
#if __has_include("platform/device/local_notifications.h")
#include "support/fake_notifications.h"
#define GLYPHFALL_TEST_REMINDERS 1
#endif
// Suites over the SDL back end hear sounds (or learn their lengths) through its mixer.
#if __has_include("platform/sdl/sdl_mixer.h")
#include "platform/sdl/sdl_mixer.h"
#define GLYPHFALL_TEST_MIXER 1
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A server that refuses an upload closes while the client still writes; cpp-httplib's client
    // writes without MSG_NOSIGNAL, and that must fail the request, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Tests read the log through captures; the console stays for failures only.
    if (!std::getenv("GLYPHFALL_TEST_LOG")) Tessary::Log::SetQuiet(true);
    // No test schedules reminders with the desktop's own service manager.
#ifdef GLYPHFALL_TEST_MIXER
    Tessary::Sdl::SdlMixer::Install();
#endif
#ifdef GLYPHFALL_TEST_REMINDERS
    Tessary::LocalNotifications::Install(std::make_unique<Tessary::FakeLocalNotifications>());
#endif
    return RUN_ALL_TESTS();
}

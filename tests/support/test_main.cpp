#include <gtest/gtest.h>

#include <csignal>

#include "platform/log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A server that refuses an upload closes while the client still writes; cpp-httplib's client
    // writes without MSG_NOSIGNAL, and that must fail the request, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // Tests read the log through captures; the console stays for failures only.
    if (!std::getenv("GLYPHFALL_TEST_LOG")) Tessary::Log::SetQuiet(true);
    return RUN_ALL_TESTS();
}

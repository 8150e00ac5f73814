#include <gtest/gtest.h>

#include "platform/log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the log through captures; the console stays for failures only.
    if (!std::getenv("GLYPHFALL_TEST_LOG")) Tessary::Log::SetQuiet(true);
    return RUN_ALL_TESTS();
}

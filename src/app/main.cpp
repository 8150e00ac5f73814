#include "platform/log.h"

int main() {
    Tessary::Log::Info("[Glyphfall] starting");
    return 0;
}

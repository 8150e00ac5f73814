/*
 * Holds the single installed mixer; Install destroys the previous one, so pointers from Current
 * then dangle.
 */
#include "platform/audio/mixer.h"

namespace Tessary {
namespace {

std::unique_ptr<Mixer>& Installed() {
    static std::unique_ptr<Mixer> mixer;
    return mixer;
}

}  // namespace

Mixer* Mixer::Current() { return Installed().get(); }

void Mixer::Install(std::unique_ptr<Mixer> mixer) { Installed() = std::move(mixer); }

}  // namespace Tessary

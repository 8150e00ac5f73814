/*
 * Checks two toasts that share one timer: showing the second hides the first and starts the three
 * seconds again.
 */
#include <gtest/gtest.h>

#include "lang/language_toast.h"
#include "support/engine_fixture.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::EngineTest;

class LanguageToastTest : public EngineTest {};

TEST_F(LanguageToastTest, OneToastAtATimeEachGoingAfterThreeSeconds) {
    Object& host = Object::Create("toasts");
    auto& toasts = host.AddComponent<LanguageToast>();
    Object& en = host.CreateChild("en");
    Object& es = host.CreateChild("es");
    toasts.EnToast = &en;
    toasts.EsToast = &es;
    toasts.OnEnClick();
    EXPECT_TRUE(en.activeSelf());
    EXPECT_FALSE(es.activeSelf());
    Engine::StepSeconds(2.0f);
    toasts.OnEsClick();
    EXPECT_FALSE(en.activeSelf());
    EXPECT_TRUE(es.activeSelf());
    Engine::StepSeconds(2.0f);
    EXPECT_TRUE(es.activeSelf()) << "the switch restarted the clock";
    // The second toast appeared at 2 s. At 4 s it has had two of its three seconds; at 5.1 s it
    // has had 3.1 and must be gone.
    Engine::StepSeconds(1.1f);
    EXPECT_FALSE(es.activeSelf());
}

}  // namespace
}  // namespace Tessary::Glyphfall

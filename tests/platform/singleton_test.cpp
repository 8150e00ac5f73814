/*
 * Checks two ways of reaching a single shared component. SingletonComponent expects somebody to
 * have added the component and warns when there is none, while Singleton creates its own object on
 * first use or adopts one already in the scene. The tests build objects, step or shut down the
 * engine where the lookup has to change, then compare the returned pointer and the log.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/singleton.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

struct Manager : SingletonComponent<Manager> {
    int id = 0;
};
struct Service : Singleton<Service> {};

class SingletonTest : public EngineTest {};

TEST_F(SingletonTest, SecondComponentWarnsAndTheFirstStays) {
    auto& first = Object::Create("first").AddComponent<Manager>();
    first.id = 1;
    Log::Capture capture;
    auto& second = Object::Create("second").AddComponent<Manager>();
    second.id = 2;
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[SingletonComponent] Instance already set for type Manager"));
    // The later component is neither adopted nor does it displace the earlier one; the warning is
    // the only sign of it here.
    EXPECT_EQ(Manager::Instance(), &first);
}

TEST_F(SingletonTest, MissingInstanceWarnsAndReturnsNull) {
    Log::Capture capture;
    EXPECT_FALSE(Manager::Exists());
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "[SingletonComponent] Returning null instance for component of type Manager."));
}

TEST_F(SingletonTest, InstanceOnAnInactiveObjectIsFoundOnceActive) {
    Object& o = Object::Create("later");
    o.SetActive(false);
    o.AddComponent<Manager>();
    // Adding the component to an inactive object does not register it for Exists; activation does.
    EXPECT_FALSE(Manager::Exists());
    o.SetActive(true);
    EXPECT_TRUE(Manager::Exists());
}

TEST_F(SingletonTest, DestroyedInstanceIsNoLongerReturned) {
    Object& o = Object::Create("m");
    o.AddComponent<Manager>();
    o.Destroy();
    // Destroy is followed by a full frame before the lookup, so the test says nothing about the
    // time between the two.
    Engine::Step(Engine::kHeadlessStep);
    Log::Capture capture;
    EXPECT_EQ(Manager::Instance(), nullptr);
    auto& replacement = Object::Create("m2").AddComponent<Manager>();
    EXPECT_EQ(Manager::Instance(), &replacement);
}

TEST_F(SingletonTest, LazySingletonIsCreatedOnceAndKept) {
    Log::Capture capture;
    Service* s = Service::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetObject().name(), "(singleton) Service");
    // Surviving scene changes is what lets the created instance be kept.
    EXPECT_TRUE(s->GetObject().IsDontDestroyOnLoad());
    EXPECT_EQ(Service::Instance(), s);
    EXPECT_EQ(capture.Count(LogLevel::Info, "(singleton) Service"), 1);
}

TEST_F(SingletonTest, LazySingletonUsesTheSceneOneOrComplainsAboutTwo) {
    Object::Create("placed").AddComponent<Service>();
    Log::Capture capture;
    ASSERT_NE(Service::Instance(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "[Singleton] Using instance already created: placed"));

    // Ends the first scenario, so the lookup below has to search again and meets both new objects.
    Engine::Shutdown();
    Object::Create("one").AddComponent<Service>();
    Object::Create("two").AddComponent<Service>();
    Service::Instance();
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error,
        "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the scene might fix it."));
}

}  // namespace
}  // namespace Tessary

namespace Tessary {
namespace {

// Differs from Instance in two ways: finding nothing logs no warning, and an inactive object's
// component is still returned.
TEST_F(SingletonTest, InstanceOrNullIsQuietAndLooksAtInactiveObjects) {
    Log::Capture capture;
    EXPECT_EQ(Manager::InstanceOrNull(), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
    Object& o = Object::Create("asleep");
    o.SetActive(false);
    auto& m = o.AddComponent<Manager>();
    EXPECT_EQ(Manager::InstanceOrNull(), &m);
}

}  // namespace
}  // namespace Tessary

#include "toolkit/object_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/text.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

class ObjectPoolTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = &Object::Create("screen");
        container = &ObjectPool::CreatePoolContainer(*root, "pool_container");
    }

    // A template that numbers its copies, so a test can tell them apart.
    Prefab Numbered() {
        // The returned template holds the fixture's this pointer and counts in made, so it must
        // not be used after the fixture is gone.
        return [this](Object& parent) -> Object& {
            // The number is taken before the increment: the first copy is coin_0, and made equals
            // the number of copies ever created.
            Object& copy = parent.CreateChild("coin_" + std::to_string(made++));
            copy.AddComponent<Image>();
            return copy;
        };
    }

    Object* root = nullptr;
    Object* container = nullptr;
    int made = 0;
};

TEST_F(ObjectPoolTest, ContainerIsAnInactiveNamedChild) {
    EXPECT_EQ(container->name(), "pool_container");
    EXPECT_EQ(container->parent(), root);
    EXPECT_FALSE(container->activeSelf());
}

TEST_F(ObjectPoolTest, HandsOutItsCopyThenGrowsOneAtATime) {
    ObjectPool pool(Numbered(), 1, *container, PoolBehaviour::ActiveFlag);
    // The starting copies are made by the constructor, before anything asks for one.
    EXPECT_EQ(made, 1);

    // Starts as true so that the check below proves GetObject writes the flag and does not just
    // leave it.
    bool instantiated = true;
    Object* first = pool.GetObject(instantiated);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(instantiated);
    EXPECT_EQ(first->name(), "coin_0");

    Object* second = pool.GetObject(instantiated);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(instantiated);
    EXPECT_NE(second, first);
    EXPECT_EQ(made, 2);

    pool.ReturnAllObjectsToPool();
    EXPECT_EQ(pool.GetObject(instantiated), first) << "the oldest copy comes back first";
    EXPECT_FALSE(instantiated);
    EXPECT_EQ(made, 2);
}

TEST_F(ObjectPoolTest, ReusesTheOldestIdleCopyNotTheLastReturned) {
    ObjectPool pool(Numbered(), 3, *container, PoolBehaviour::ActiveFlag);
    Object* a = pool.GetObject();
    Object* b = pool.GetObject();
    Object* c = pool.GetObject();
    // Returned in the order c, a, while b stays out. Creation order decides, so a comes first and
    // then c; with b still in use, the fourth request has to make a new copy.
    ObjectPool::ReturnObjectToPool(*c);
    ObjectPool::ReturnObjectToPool(*a);
    EXPECT_EQ(pool.GetObject(), a);
    EXPECT_EQ(pool.GetObject(), c);
    bool instantiated = false;
    pool.GetObject(instantiated);
    EXPECT_TRUE(instantiated);
    EXPECT_NE(b, nullptr);
}

TEST_F(ObjectPoolTest, IdleCopiesAreHiddenByTheChosenBehaviour) {
    for (PoolBehaviour behaviour : {PoolBehaviour::ActiveFlag, PoolBehaviour::Fader}) {
        SCOPED_TRACE(static_cast<int>(behaviour));
        // An ordinary active object and not the pool container, so whatever hides an idle copy
        // here is the behaviour under test.
        Object& grid = root->CreateChild("grid_container");
        ObjectPool pool(Numbered(), 2, grid, behaviour);
        // The front of the list is the oldest copy, which is why the next GetObject has to return
        // this very one.
        PoolObject* idle = pool.PoolObjects().front();
        EXPECT_TRUE(idle->isInPool);
        EXPECT_EQ(idle->pool.get(), &pool);
        Object& copy = idle->GetObject();
        // The template adds only an Image, so a CanvasGroup found here was put on by the pool,
        // which needs it for fading only.
        auto* fader = copy.GetComponent<CanvasGroup>();
        if (behaviour == PoolBehaviour::ActiveFlag) {
            EXPECT_FALSE(copy.activeSelf());
            EXPECT_EQ(fader, nullptr);
        } else {
            EXPECT_TRUE(copy.activeSelf());
            ASSERT_NE(fader, nullptr);
            EXPECT_EQ(idle->canvasGroup.get(), fader);
            EXPECT_EQ(fader->alpha, 0);
            EXPECT_FALSE(fader->interactable);
            EXPECT_FALSE(fader->blocksRaycasts);
        }

        ASSERT_EQ(pool.GetObject(), &copy);
        EXPECT_FALSE(idle->isInPool);
        EXPECT_TRUE(copy.activeSelf());
        if (fader) {
            EXPECT_EQ(fader->alpha, 1);
            EXPECT_TRUE(fader->interactable);
            EXPECT_TRUE(fader->blocksRaycasts);
        }
        ObjectPool::ReturnObjectToPool(copy);
        ObjectPool::ReturnObjectToPool(copy);  // twice is harmless
        EXPECT_TRUE(idle->isInPool);
        // A faded copy stays active and is hidden by its alpha alone; the other kind is switched
        // off.
        EXPECT_EQ(copy.activeSelf(), behaviour == PoolBehaviour::Fader);
        EXPECT_EQ(copy.parent(), &grid);
    }
}

TEST_F(ObjectPoolTest, HandedOutUnderAParentAndBackUnderTheContainer) {
    ObjectPool pool(Numbered(), 1, *container, PoolBehaviour::ActiveFlag);
    Object& flyLayer = root->CreateChild("fly_layer");
    Object* coin = pool.GetObject(flyLayer);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->parent(), &flyLayer);
    // Holds only if the copy has really left the inactive container, since an inactive ancestor
    // would make this false.
    EXPECT_TRUE(coin->activeInHierarchy());

    coin->transform().anchoredPosition = {12, -30};
    coin->transform().localScale = {0.5f, 0.5f};
    Object& elsewhere = root->CreateChild("elsewhere");
    // The copy is moved by its user after it was handed out. It still goes home to the pool's
    // container, not to the parent it was requested for.
    coin->SetParent(&elsewhere);
    ObjectPool::ReturnObjectToPool(*coin);
    EXPECT_EQ(coin->parent(), container);
    EXPECT_EQ(elsewhere.childCount(), 0u);
    // Whoever takes the copy next gets it with this position and scale, so users must set both
    // themselves.
    EXPECT_EQ(coin->transform().anchoredPosition, (Vec2{12, -30})) << "local placement is kept";
    EXPECT_EQ(coin->transform().localScale, (Vec2{0.5f, 0.5f}));
}

TEST_F(ObjectPoolTest, ObjectOfNoPoolIsLeftAloneWithAWarning) {
    Log::Capture capture;
    Object& stray = root->CreateChild("stray_label");
    // The call is static and learns the owning pool from the object itself; a plain object has
    // none to name.
    ObjectPool::ReturnObjectToPool(stray);
    EXPECT_EQ(capture.Count(LogLevel::Warning,
                            "[ObjectPool] ReturnToPool: The gameObject stray_label does not belong to any pool."),
              1);
    EXPECT_EQ(stray.parent(), root);
    EXPECT_TRUE(stray.activeSelf());
}

TEST_F(ObjectPoolTest, TypedFormsReturnTheComponent) {
    ObjectPool pool(Numbered(), 1, *container, PoolBehaviour::ActiveFlag);
    Object& layer = root->CreateChild("layer");
    bool instantiated = true;
    Image* image = pool.GetObject<Image>(layer, instantiated);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(instantiated);
    EXPECT_EQ(image->GetObject().parent(), &layer);

    Log::Capture capture;
    // The first copy is still out, so this request grows the pool by one, and that copy has an
    // Image but no Text. The last pool entry is therefore the copy that has to be idle again.
    EXPECT_EQ(pool.GetObject<Text>(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Text"));
    EXPECT_TRUE(pool.PoolObjects().back()->isInPool) << "a copy without the component is not lost";
}

TEST_F(ObjectPoolTest, CopiesOutliveTheirPoolAndPoolsSkipDestroyedCopies) {
    // Held by pointer so the pool can be destroyed in the middle of the test while its copies live
    // on.
    auto pool = std::make_unique<ObjectPool>(Numbered(), 2, *container, PoolBehaviour::ActiveFlag);
    Object* kept = pool->GetObject(*root);
    Object* doomed = pool->GetObject(*root);
    ObjectPool::ReturnObjectToPool(*doomed);
    // The object is marked now and goes away with the next step. In between it is idle and would
    // be next in line, so the pool has to skip it.
    doomed->Destroy();
    bool instantiated = false;
    Object* next = pool->GetObject(instantiated);
    EXPECT_NE(next, doomed) << "a copy being destroyed is never handed out";
    EXPECT_TRUE(instantiated);
    Engine::Step(Engine::kHeadlessStep);
    // Two copies made at the start, one destroyed and one added make two; the destroyed one has
    // left the list.
    EXPECT_EQ(pool->PoolObjects().size(), 2u);

    // With the pool gone, its copies no longer lead to an owner, so returning one ends in the same
    // warning as for a stray object and leaves it where it is.
    pool.reset();
    Log::Capture capture;
    ObjectPool::ReturnObjectToPool(*kept);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "does not belong to any pool"));
    EXPECT_EQ(kept->parent(), root);
}

TEST_F(ObjectPoolTest, AlwaysHandsOutTheOldestIdleCopyUnderRandomUse) {
    ObjectPool pool(Numbered(), 4, *container, PoolBehaviour::Fader);
    // The model: every live copy in creation order, with whether it is idle.
    struct Entry {
        Object* object;
        bool idle;
    };
    std::vector<Entry> model;
    for (PoolObject* p : pool.PoolObjects()) model.push_back({&p->GetObject(), true});
    // A fixed seed makes a failing step come up again at the same number.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        const int action = static_cast<int>(random() % 10);
        std::vector<size_t> out;
        // Collects the indices of the copies in use, the only ones that can be returned.
        for (size_t i = 0; i < model.size(); ++i)
            if (!model[i].idle) out.push_back(i);
        // Out of ten, five values take a copy, four return one and one destroys one. With nothing
        // in use the step takes a copy too, so the branches below have at least one entry to pick
        // from.
        if (action < 5 || out.empty()) {
            // New entries go to the end and erasing keeps the order, so the first idle entry is
            // also the oldest.
            auto oldest = std::find_if(model.begin(), model.end(), [](const Entry& e) { return e.idle; });
            bool instantiated = false;
            Object* got = pool.GetObject(instantiated);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(instantiated, oldest == model.end()) << "step " << step;
            if (oldest == model.end()) {
                model.push_back({got, false});
            } else {
                ASSERT_EQ(got, oldest->object) << "step " << step;
                oldest->idle = false;
            }
        } else if (action < 9) {
            const size_t pick = out[random() % out.size()];
            ObjectPool::ReturnObjectToPool(*model[pick].object);
            model[pick].idle = true;
        } else {
            // A user destroys a copy; the pool must simply forget it.
            const size_t pick = random() % model.size();
            // Picks from the whole model, so both idle copies and copies in use get destroyed.
            model[pick].object->Destroy();
            model.erase(model.begin() + static_cast<long>(pick));
            // Finishes the destruction before the next action, in line with the entry just erased
            // from the model.
            Engine::Step(Engine::kHeadlessStep);
        }
    }
    EXPECT_EQ(pool.PoolObjects().size(), model.size());
}

TEST_F(ObjectPoolTest, BadSetupsLogAndHandOutNothing) {
    Log::Capture capture;
    // A negative count makes no copies and is reported in the log.
    ObjectPool negative(Numbered(), -3, *container, PoolBehaviour::Fader);
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "-3"));

    ObjectPool noTemplate(Prefab{}, 1, *container, PoolBehaviour::ActiveFlag);
    EXPECT_EQ(noTemplate.GetObject(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "no template"));

    Object& doomedContainer = root->CreateChild("doomed");
    // Starts with no copies, so the request below has to create one and needs the container, which
    // is gone by then.
    ObjectPool orphan(Numbered(), 0, doomedContainer, PoolBehaviour::ActiveFlag);
    doomedContainer.Destroy();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(orphan.GetObject(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "container is gone"));
}

}  // namespace
}  // namespace Tessary

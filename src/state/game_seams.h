#pragma once
// The calls the game manager makes on components that live elsewhere in the scene: the level
// controller, the coin display and the level picture views. A component offers
// them by deriving from the matching interface; the game manager finds it in the scene when it
// needs it (or takes the one it was given) and skips the call when there is none, so the game
// state runs on its own in tests and tools.

namespace Tessary {
class Transform;
}

namespace Tessary::Glyphfall {

class LevelData;
struct LevelSaveData;

// The level being played. The hint calls return false when they did nothing (nothing left to
// hint, level already complete); the hint is then not charged.
class IGameController {
public:
    virtual ~IGameController() = default;
    virtual void Initialize() = 0;
    virtual void SetupGame(LevelData& levelData, LevelSaveData& levelSaveData) = 0;
    virtual bool ShuffleBoard() = 0;
    virtual bool ShowLetterHint() = 0;
    virtual bool ShowTileHint() = 0;
};

// The coin counter and the coins that fly into it.
class ICoinDisplay {
public:
    virtual ~ICoinDisplay() = default;
    virtual void SetCoinsText(int coins) = 0;
    virtual void AnimateCoins(int fromCoinAmount, int toCoinAmount, Transform* fromRect, float explodeForce,
                              float startDelay) = 0;
    virtual void AnimateExtraWordsCoins(int from, int to) = 0;
};

// A view of a level's picture (the game screen has one, the main screen another).
class ILevelPicture {
public:
    virtual ~ILevelPicture() = default;
    virtual void loadPicture(LevelData& level, bool isActiveLevel) = 0;
};

}  // namespace Tessary::Glyphfall

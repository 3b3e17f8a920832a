#pragma once
// The Smoothie Stall's shop: the stall features a player buys with the
// profile's money between levels (bits 1 to 4096 of the profile's feature
// flags), their prices and offer rules, and the shop page (TREE_SMOOTHIE_SHOP) with its
// thirteen items, its detail panel and the shared confirmation dialog.
//
// The stall controller opens the shop at set-up (openShop), runs updateShop
// every frame while LevelState::shopOpen is set, and routes its commands:
// 19..31 to selectFeature (stallFeatureOfCommand gives the bit), 34 to
// buySelected, kLeaveShopCommand to closeShop. What a purchase changes in
// the running game reaches the controller through stallShopHooks, which it
// fills; installStallShop puts the shop's prices and item look-ups where the
// profile and the shop item widgets find them. All of it runs on the main
// thread.
#include "games/GamesState.h"
#include "ui/UINames.h"

class UIwidget;

// What the shop asks of the stall controller. Each may be left empty (tests);
// then that part of a purchase only changes the profile.
struct StallShopHooks {
    // The feed tube of the leftmost (column 0) or rightmost (column 5) board
    // column starts working at once.
    void (*enableFeedTube)(int column) = nullptr;
    // The counter's spots after buying the fourth or fifth (4.0 or 5.0).
    void (*setMaxCustomers)(float spots) = nullptr;
};
inline StallShopHooks stallShopHooks;

// The shop's state while a level shows it: the selection the dialog asks
// about, the detail panel's fade and the items it shows and turns to. It is
// the running level's (FruitRun::shop, FruitGame.h).
struct StallShopState {
    int selectedFeature = -1;
    float shopPanelFade = 0.0f;
    bool fadingIn = false;
    // The item whose texts the panel shows, and the one it turns to next
    // (null: the panel's own title and description). The flags tell whether
    // the stock of a stocked item had been bought before when it was chosen.
    UIwidget* shownItem = nullptr;
    UIwidget* nextItem = nullptr;
    bool shownBoughtBefore = false;
    bool nextBoughtBefore = false;
};

// The bits of the profile's stall features.
namespace stallfeature {
inline constexpr int kCount = 13;
inline constexpr int kBattery = 64;
inline constexpr int kBooster = 128;
inline constexpr int kIce = 256;
inline constexpr int kLeftTube = 512;
inline constexpr int kRightTube = 1024;
inline constexpr int kFourthSpot = 2048;
inline constexpr int kFifthSpot = 4096;
inline constexpr int kFullStock = 10;
// The bits in the order of the price table.
inline constexpr int kBits[kCount] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
} // namespace stallfeature

// The price of a feature bit in the profile's money; -1 for anything else.
// The booster (128) and ice (256) cost 150 and 500 the first time, then
// 50 - 5 x the stock left for a refill to 10.
int stallFeaturePrice(int bit);
// 128 and 256: their stock is full (10); the others: the bit is set.
bool isStallFeatureOwned(int bit);
// Whether the shop offers the feature now (some need an earlier feature and a
// completed level of the fruit campaign).
bool isStallFeatureOffered(int bit);
// The profile's money reaches the price.
bool canAffordStallFeature(int bit);
// The shop item placeholder of the feature in the shop page; null for other values
// or when the layout lacks it.
UIwidget* stallFeatureWidget(int bit);
// The feature bit a select command (19..31) names, 0 for any other id.
int stallFeatureOfCommand(int id);

// Fills the shop's texts, brings the page in (sequence 26 on the screen's
// player) and sets LevelState::shopOpen.
void openShop();
// Every frame while the shop is open; dt in seconds.
void updateShop(float dt);
void updateShopDetail(float dt);
// Picks the feature for the confirmation dialog and opens it, only when the
// feature is not owned, is offered and is affordable.
void selectFeature(int bit);
// Buys the selected feature when it is still affordable, then forgets the
// selection either way.
void buySelected();
// The command the page's Play button sends (its list sends its own number):
// the player leaves the shop.
inline constexpr int kLeaveShopCommand = uires::evl::EVL_STALL_SHOP_PLAY;
// Takes the page away (its closing sequence on the screen's player), clears
// LevelState::shopOpen and the selection; the controller then starts play.
void closeShop();

// Hands the profile the stall's prices and the shop item widgets their
// look-ups. Called by the stall controller when it is made; openShop makes
// sure of it too.
void installStallShop();
// The shop's hooks back to program start (resetGamesState runs it).
void resetStallShop();

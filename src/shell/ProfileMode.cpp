/*
 * Runs the screen where a player picks, creates or deletes a profile. The layout's ids arrive at
 * onEvent(), which mostly starts sequences and sets flags; update() reads those flags each step to
 * show, hide and enable widgets, and draw() paints the result with the shake and the flying photo.
 * The creating flag decides which half is live: typing a new name, or viewing the current profile.
 * enter() has to count the profiles before it sets that flag, and within a step settleWidgets()
 * must follow updateScreen(), because it hides buttons the latter may have shown.
 */
#include "shell/ProfileMode.h"

#include <cstdio>

#include "engine/QMInput.h"
#include "engine/RegKey.h"
#include "engine/Random.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Transitions.h"
#include "puzzle/Pop.h"
#include "audio/QMWave.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameSound.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/HudButtons.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/WidgetHelpers.h"

using namespace uires;

namespace profilerules {

// The space between the two alphabets belongs to the set, so typed text can begin or end with
// spaces until trimmed() takes them off.
const char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {
// Kept back to front so the name does not read out of the binary.
constexpr char kHiddenReversed[] = "NOOMAYAPAP";

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
} // namespace

// Strips spaces at both ends only and keeps inner ones; null or all spaces gives an empty string.
// For "  Al B " first is 2 and last is 5, so four characters from index 2 remain: "Al B".
std::u16string trimmed(const char16_t* text)
{
    std::u16string s = text ? text : u"";
    const auto first = s.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    const auto last = s.find_last_not_of(u' ');
    return s.substr(first, last - first + 1);
}

// Expects a name already trimmed, as a name of spaces would otherwise pass the empty test. A
// character of -1 means none is chosen yet and is refused.
bool acceptable(const std::u16string& name, int character)
{
    return !name.empty() && character >= 0 && !profileExists(name.c_str());
}

// Compares the text from its front with the array from its back, ignoring the case of a to z. The
// zero test inside the loop stops at the end of a shorter text before anything past it is read,
// and the last line refuses a longer one. Nothing is trimmed here, so a space at either end makes
// it fail.
bool isHiddenName(const char16_t* text)
{
    // sizeof counts the terminating zero too, hence the minus one.
    constexpr int n = sizeof kHiddenReversed - 1;
    if (!text)
        return false;
    for (int i = 0; i < n; ++i)
        if (!text[i] || upper(text[i]) != static_cast<char16_t>(kHiddenReversed[n - 1 - i]))
            return false;
    return text[n] == 0;
}

// The lower bound comes last because a list shorter than the page makes the upper one negative. If
// kRows were 5, top 4 of 7 profiles would become 2, while top 4 of 3 profiles would become -2 and
// then 0.
int clampListTop(int top, int count)
{
    if (top > count - kRows)
        top = count - kRows;
    return top < 0 ? 0 : top;
}

} // namespace profilerules

namespace {

// The ids the layout sends to this screen.
enum ProfileEvent : int {
    FillList = 146,
    PanelChanged = 147,
    FillSummary = 148,
    ShakeScreen = 153,
    RequestLeave = 154,
    DeleteCurrent = 155,
    ShowNewWarning = 156,
    ClosePanel = 157,
    ClearSummaryName = 158,
    ShowCurrentName = 162,
    Accept = 163,
    CancelPanel = 164,
    // The row ids are consecutive and onEvent() subtracts FirstRow to get the row on the page: 169
    // is row 2, the profile at listTop + 2.
    FirstRow = 167,
    LastRow = 171,
    NewProfile = 172,
    ConfirmDelete = 175,
    Forget = 176,
    ReopenName = 179,
    PageDown = 182,
    PageUp = 183,
    // These are consecutive as well: 186 picks character 2.
    FirstCharacter = 184,
    LastCharacter = 190,
    ShowSummary = 191,
    Submitted = 193,
};

UIwidget* treeRoot(int t) { return uiResources ? uiResources->widgetTrees.get(t) : nullptr; }

UIwidget* widgetIn(int t, int id) { return uiResources ? uiResources->findWidget(t, id) : nullptr; }

void setText(UIwidget* w, const char16_t* text)
{
    if (UIwidgetT* t = asText(w))
        t->setTextRaw(text, true);
}

void setShown(UIwidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

void setEnabled(UIwidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// Follows first children downwards and never looks at siblings, so the button must stay on that
// chain in the layout for the pulse to reach it.
ButtonW* acceptButton()
{
    for (UIwidget* w = treeRoot(tree::TREE_PROFILE_ACCEPT); w; w = w->firstChild)
        if (w->getType() == widgettype::ButtonW)
            return static_cast<ButtonW*>(w);
    return nullptr;
}

void setPulse(bool on)
{
    if (ButtonW* b = acceptButton())
        b->pulse = on;
}

// Ignores the case of A to Z only. The closing comparison is true just when both texts ended
// together, so "Ann" and "Anna" differ; a null matches nothing, not even another null.
bool sameName(const char16_t* a, const char16_t* b)
{
    if (!a || !b)
        return false;
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

void detachFromParent(UIwidget* w)
{
    if (w && w->parent)
        w->parent->removeChild(w);
}

} // namespace

ProfileMode::ProfileMode()
{
    camera.fov = 0.523583f;
    camera.zNear = 8.0f;
}

ShapeSet* ProfileMode::fadeOutShape() { return circleShape; }

ShapeSet* ProfileMode::fadeInShape() { return circleShape; }

bool ProfileMode::sequenceRunning(int index) const
{
    UISequence* s = uiResources ? uiResources->sequences.get(index) : nullptr;
    return s && uiSequencePlayer && uiSequencePlayer->isRunning(s);
}

void ProfileMode::startSequence(int index) { startScreenSequence(index); }

void ProfileMode::runEventList(int index)
{
    if (uiContext)
        uiContext->runEventList(index);
}

// Callers ask again each time instead of keeping the pointer. The remembered box counts only while
// it shares the placeholder's parent; otherwise the siblings are searched, and a box is made as
// the last resort. The result is null when the layout lacks the placeholder, so each caller has to
// test it.
UIwidgetEdit* ProfileMode::nameBox()
{
    UIwidget* placeholder = widgetIn(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_BOX);
    if (!placeholder || !placeholder->parent)
        return edit_ = nullptr;
    if (edit_ && edit_->parent == placeholder->parent)
        return edit_;
    for (UIwidget* w = placeholder->parent->firstChild; w; w = w->nextSibling)
        if (w->getType() == 8)
            return edit_ = static_cast<UIwidgetEdit*>(w);
    // No installer put a box over the placeholder: make the box it would.
    UIwidgetT* text = asText(placeholder);
    if (!text)
        return edit_ = nullptr;
    // The placeholder is hidden, not removed: it marks the spot, and later calls find the parent
    // through it.
    text->setVisible(false);
    auto* box = new UIwidgetEdit(UIrect{text->x, text->y, text->w, text->h}, text->font, Profile::kMaxName);
    placeholder->parent->addChild(box);
    box->allowChars = profilerules::kNameLetters;
    box->onChange = keyPressSound;
    return edit_ = box;
}

void ProfileMode::setLeaveText(int stringIndex)
{
    const char16_t* s = uiResources ? uiResources->strings.get(stringIndex) : nullptr;
    setText(widgetIn(tree::TREE_PROFILE_SUMMARY_COPY, wid::W_SUMMARY_COPY_TEXT), s ? s : u"");
}

void ProfileMode::enter(void*)
{
    setEnabled(treeRoot(tree::TREE_PROFILE_LIST), true);
    photoFlight = -1.0f;
    shakeTime = shakeStrength = 0;
    justCreated = false;
    deleteAsked.clear();
    // Set on every entry, since nameBox() may have made the box only now. Submitting then lands in
    // onProfileNameChanged().
    if (UIwidgetEdit* box = nameBox())
        box->onSubmit = [this](UIwidgetEdit* b) { onProfileNameChanged(b); };
    listTop = 0;
    panelClosing = listBusy = leaveRequested = false;
    enumerateProfiles();
    // Without a profile there is nothing to view, so the screen opens straight in creation.
    // FillList and updateScreen() both act on this.
    creating = profileCount() == 0;
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    startSequence(seq::SEQ_PROFILE_ENTER);
    // Coming from the front end, the music is left as it is.
    if (previousSubGame() != ScreenFrontend)
        playMusic(LoadedAssets::music[MusicPlinky], true, true, true, false);
}

// Strength and duration are raised separately, so a weak long shake can prolong a strong one: with
// strength 4 and 0.1 s left, shake(3, 0.5) goes on at 4 for 0.5 s.
void ProfileMode::shake(float strength, float duration)
{
    if (strength > shakeStrength)
        shakeStrength = strength;
    if (duration > shakeTime)
        shakeTime = duration;
}

// The settling runs even when updateScreen() returns early for a leave.
void ProfileMode::update(int ms)
{
    updateScreen(ms);
    settleWidgets();
}

void ProfileMode::settleWidgets()
{
    if (UIwidgetEdit* box = nameBox()) {
        box->scale = 1.0f;
        box->textFlags |= 0x10;
    }
    const bool showing = sequenceRunning(seq::SEQ_PROFILE_SHOW);
    const bool changing = sequenceRunning(seq::SEQ_PROFILE_PANEL_CHANGE);
    UIwidget* listButton = treeRoot(tree::TREE_PROFILE_LIST_BUTTON);
    UIwidget* newButton = treeRoot(tree::TREE_PROFILE_NEW_BUTTON);
    // Only the visible bit changes: the panels' state for the next step is
    // updateScreen's.
    if (!creating) {
        // In viewing, the list button survives only while the panel change runs with neither the
        // show sequence nor a busy list. These tests only take the visible bit away and never set
        // it.
        if (listButton && (showing || listBusy || !changing))
            listButton->flags &= ~UIwidget::FlagVisible;
        if (newButton && panelClosing && !showing)
            newButton->flags &= ~UIwidget::FlagVisible;
    } else {
        // In creation the new button likewise survives only during a panel change, whereas the
        // list button goes away during one, and for as long as no profile exists.
        if (newButton && (showing || panelClosing || !changing))
            newButton->flags &= ~UIwidget::FlagVisible;
        if (listButton && (profileCount() == 0 || changing))
            listButton->flags &= ~UIwidget::FlagVisible;
    }
    // Repeated each step, so a tree that gets hung up again while there is no profile comes off
    // again.
    if (profileCount() == 0) {
        detachFromParent(treeRoot(tree::TREE_PROFILE_WITH_PROFILE));
        detachFromParent(treeRoot(tree::TREE_PROFILE_ACCEPT));
    }
}

void ProfileMode::updateScreen(int ms)
{
    if (QMWave* k = sample(SfxKeyPress1))
        k->volume = 0.25f;
    if (QMWave* k = sample(SfxKeyPress2))
        k->volume = 0.25f;
    camera.fov = 0.523583f;
    camera.zNear = 8.0f;
    const float dt = ms * 0.001f;
    updateFx(dt);
    updatePops(dt);
    // The flag is not cleared here, so the leave list runs again each step until enter() or a
    // refused create clears it. Effects and pops have already stepped above and keep moving
    // meanwhile.
    if (leaveRequested) {
        runEventList(evl::EVL_PROFILE_LEAVE);
        return;
    }
    if (leaving)
        return;
    if (shakeTime > 0) {
        shakeTime -= dt;
        // The decay is per step, not per second: from strength 5, ten steps leave about 1.74
        // whatever their length.
        shakeStrength *= 0.9f;
        // Taking the strength off a draw from twice the strength centres the offset on zero, so
        // the picture shakes to both sides.
        shakeX = frand(2 * shakeStrength) - shakeStrength;
        shakeY = frand(2 * shakeStrength) - shakeStrength;
    } else {
        shakeX = shakeY = 0;
    }
    camera.position = Vec3{0.0f, 7.5f, -28.0f};
    camera.rotation = Matrix3::identity;
    // Keys nobody reads are dropped, one a step; while the name box has the
    // focus the queue is its own, so letters typed within one step all reach
    // it in the steps that follow.
    if (uiInput && !uiFocusedEdit)
        uiInput->popKey();
    if (UIwidget* dim = treeRoot(tree::TREE_PROFILE_DIM); dim && dim->firstChild)
        dim->firstChild->alpha = 128;
    UIwidget* listButton = treeRoot(tree::TREE_PROFILE_LIST_BUTTON);
    if (profileCount() == 0)
        setShown(listButton, false);
    const bool panelChanging = sequenceRunning(seq::SEQ_PROFILE_PANEL_CHANGE);
    if (creating) {
        UIwidgetEdit* box = nameBox();
        // Read afresh each step, so the summary's name, the warning and the accept controls follow
        // every typed letter.
        typedName = profilerules::trimmed(box ? box->text : u"");
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NAME), typedName.c_str());
        const bool ok = profilerules::acceptable(typedName, selectedCharacter);
        // The warning appears once something is typed that cannot be accepted yet, be it a taken
        // name or a missing character; an empty box shows none.
        setShown(widgetIn(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_WARNING), !ok && !typedName.empty());
        // onProfileNameChanged() reads this same state, so submitting from the box is refused
        // along with the button.
        setEnabled(treeRoot(tree::TREE_PROFILE_ACCEPT_CONTROLS), ok);
        setPulse(ok);
        if (!panelChanging) {
            setShown(treeRoot(tree::TREE_PROFILE_NEW_BUTTON), true);
            // Never back to a list that is empty: the button stays hidden
            // between drawn frames too, where a click could still find it.
            setShown(listButton, profileCount() > 0);
        }
    } else {
        // onEvent() has no case for -1, so clicking the photo of an existing profile does nothing
        // here.
        if (UIwidget* photo = widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO))
            photo->clickId = -1;
        if (!panelChanging)
            setShown(listButton, false);
        setEnabled(treeRoot(tree::TREE_PROFILE_ACCEPT), true);
        setPulse(false);
    }
    // The flight counts from 1 down to 0 at 2 per second, which takes half a second, or about 25
    // steps of 20 ms. Below zero the outer test fails, so the landing is handled once per flight.
    if (photoFlight > 0) {
        photoFlight -= 2 * dt;
        if (photoFlight < 0) {
            UIwidget* photo = widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO);
            UIwidget* target = widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO_TARGET);
            if (photo && target) {
                photo->x = target->x;
                photo->y = target->y;
                photo->w = target->w;
                photo->h = target->h;
                photo->update(0);
            }
            startSequence(seq::SEQ_PROFILE_PHOTO_LANDED);
        }
    }
}

void ProfileMode::draw(QMGraphics* g)
{
    g->setDepth(100);
    g->disableLighting();
    // Undone before the effect layer is drawn, so the effects hold still while the widgets shake.
    g->translate(shakeX, shakeY);
    if (uiMainRoot)
        uiMainRoot->draw(g);
    if (photoFlight > 0 && selectedCharacter >= 0) {
        UIwidget* source = widgetIn(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_0);
        // Walks the siblings from the first photo, so the layout must keep the photos in the order
        // of the character ids. Running out of siblings leaves null, and no flying photo is drawn.
        for (int k = 0; source && k < selectedCharacter; ++k)
            source = source->nextSibling;
        UIwidget* target = widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO_TARGET);
        UIwidget* moving = widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO);
        if (source && target && moving) {
            // Squaring makes the photo start fast and land gently: at half time q is 0.25 and
            // three quarters of the way is done. The distance is taken between absolute positions
            // because the two widgets hang in different trees, then added to the target's own x
            // and y. With source 600 and target 200, half time puts it 100 right of the target.
            const float q = photoFlight * photoFlight;
            moving->x = target->x + (source->absX - target->absX) * q;
            moving->y = target->y + (source->absY - target->absY) * q;
            moving->place();
            moving->draw(g);
        }
    }
    g->translate(-shakeX, -shakeY);
    drawEffectLayer(g, 7);
}

// Counts the profiles anew and clamps listTop before any row is filled, because a deletion or a
// page step may have left it past the end. Row clicks add the same listTop, so the names on screen
// and the profiles they select stay in step.
void ProfileMode::refreshProfileList()
{
    enumerateProfiles();
    const int n = profileCount();
    const int shown = n < profilerules::kRows ? n : profilerules::kRows;
    listTop = profilerules::clampListTop(listTop, n);
    UIwidget* newRow = widgetIn(tree::TREE_PROFILE_LIST, wid::W_PROFILE_NEW_ROW);
    UIwidget* last = nullptr;
    for (int i = 0; i < profilerules::kRows; ++i) {
        // The row widgets' ids lie two apart.
        UIwidget* row = widgetIn(tree::TREE_PROFILE_LIST, wid::W_PROFILE_ROW_0 + 2 * i);
        if (!row)
            continue;
        if (i < shown) {
            setText(findFirstTextWidget(row), profileName(listTop + i));
            row->setVisible(true);
            last = row;
        } else {
            row->setVisible(false);
        }
    }
    // The new-profile row sits right under the last filled row, or at the top of an empty list.
    if (newRow)
        newRow->y = last ? last->y + last->h : 0;
    // One row more than the profiles shown makes room for the new-profile row. Three profiles with
    // rows 30 high give 4 * 30 + 12 = 132.
    if (UIwidget* frame = widgetIn(tree::TREE_PROFILE_LIST, wid::W_PROFILE_LIST_FRAME); frame && newRow)
        frame->h = (shown + 1) * newRow->h + 12;
    UIwidget* up = widgetIn(tree::TREE_PROFILE_LIST, wid::W_PROFILE_UP);
    UIwidget* down = widgetIn(tree::TREE_PROFILE_LIST, wid::W_PROFILE_DOWN);
    setShown(up, n > profilerules::kRows && listTop > 0);
    setShown(down, n > profilerules::kRows && listTop + profilerules::kRows < n);
}

// A negative number shows the picture for no character; the character widgets' ids lie four apart.
// The small copy halves position and size but keeps the full source rectangle, so it shows the
// same picture scaled down.
void ProfileMode::showCharacterPicture(int c)
{
    UIwidgetI* source = c < 0 ? asImage(widgetIn(tree::TREE_PROFILE_NO_CHARACTER, wid::W_PROFILE_NO_CHARACTER))
                              : asImage(widgetIn(tree::TREE_PROFILE_CHARACTERS, wid::W_CHARACTER_0 + 4 * c));
    if (!source)
        return;
    auto copy = [source](UIwidgetI* to, float f) {
        if (!to)
            return;
        to->sprite = source->sprite;
        to->sourceRect = source->sourceRect;
        to->x = source->x * f;
        to->y = source->y * f;
        to->w = source->w * f;
        to->h = source->h * f;
    };
    copy(asImage(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PICTURE)), 1.0f);
    copy(asImage(widgetIn(tree::TREE_PROFILE_SUMMARY_COPY, wid::W_SUMMARY_COPY_PICTURE)), 0.5f);
}

// Fills the summary for one of two states: the current profile with the name box off, or a blank
// form with the box on and focused. A missing current profile gets the blank form even when
// creating is false.
void ProfileMode::showProfileSummary()
{
    UIwidgetEdit* box = nameBox();
    PelnoraProfile* p = currentProfile();
    if (!creating && p) {
        setShown(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NAME), true);
        setShown(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_CURRENT), true);
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NAME), p->name());
        if (box) {
            box->setVisible(false);
            box->setEnabled(false);
        }
        // With no box focused, updateScreen() goes back to dropping unread keys.
        uiFocusedEdit = nullptr;
        showCharacterPicture(p->character);
        if (profilePhoto) {
            profilePhoto->hoverTint = false;
            profilePhoto->steady = true;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d%%", p->completionPercent());
        std::u16string s(buf, buf + std::char_traits<char>::length(buf));
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PERCENT), s.c_str());
    } else {
        setShown(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_CURRENT), false);
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NAME), u"");
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PERCENT), u"0%");
        if (box) {
            box->setVisible(true);
            box->setEnabled(true);
            // Filling the blank form again throws away whatever was typed before.
            box->setTextRaw(u"", true);
        }
        uiFocusedEdit = box;
        showCharacterPicture(-1);
        if (profilePhoto) {
            profilePhoto->hoverTint = true;
            profilePhoto->steady = false;
        }
    }
    setShown(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NEW), false);
}

void ProfileMode::onProfileNameChanged(UIwidgetEdit* box)
{
    UIwidget* controls = treeRoot(tree::TREE_PROFILE_ACCEPT_CONTROLS);
    // If the controls exist they must be enabled, which takes a chosen character, so the hidden
    // name too works only after some character was picked.
    if (!box || (controls && !controls->isEnabled()))
        return;
    if (profilerules::isHiddenName(box->text)) {
        // The box is emptied and no profile is made; the player still has to type a name, which
        // then goes with the character set below.
        box->setTextRaw(u"", true);
        playSfx(sample(SfxPowerup6), false, 1.0f, 1.0f);
        if (profilePhoto)
            profilePhoto->steady = true;
        selectedCharacter = profilerules::kHiddenCharacter;
        showCharacterPicture(selectedCharacter);
        return;
    }
    runEventList(evl::EVL_PROFILE_CREATE);
}

// Gives false and changes no profile if the name or character is not acceptable. The order
// matters: the profile is selected first so that currentProfile() is the new one, then filled,
// then saved, and only after that do the event list and sequence run.
bool ProfileMode::createProfile()
{
    // Taken from the box again, since it may have changed after the last step read it.
    if (UIwidgetEdit* box = nameBox())
        typedName = profilerules::trimmed(box->text);
    if (!profilerules::acceptable(typedName, selectedCharacter))
        return false;
    // Made, named the default and saved with its character in one write, so
    // a run cut short never leaves a half-made profile to load with defaults.
    RegBatch batch;
    selectProfile(typedName.c_str());
    PelnoraProfile* p = currentProfile();
    if (!p)
        return false;
    p->character = selectedCharacter;
    p->setChanged();
    // This character starts with every level of the three sets unlocked and completed, plus extra
    // money, all before the save so that it is stored too.
    if (selectedCharacter == profilerules::kHiddenCharacter) {
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < LevelSetProgress::kCount; ++i) {
                p->set(s).unlock(i);
                p->set(s).setCompleted(i);
            }
        p->addMoney(profilerules::kHiddenMoney);
    }
    p->save();
    runEventList(evl::EVL_PROFILE_CREATED);
    startSequence(seq::SEQ_PROFILE_CREATED);
    // From here updateScreen() stops copying the box into the summary, and the next Accept goes to
    // goOn() instead of creating again.
    creating = false;
    setLeaveText(str::STR_PROFILE_LEAVE_CREATED);
    justCreated = true;
    return true;
}

// Leaves with the current profile, and does nothing without one. The screen has to be drawn into
// the snapshot before the switch, as the shatter breaks up that picture.
void ProfileMode::goOn()
{
    PelnoraProfile* p = currentProfile();
    if (!p)
        return;
    p->touch();
    p->save();
    if (QMGraphics* g = QMGraphics::current(); g && snapshotSprite) {
        snapshotSprite->depthTarget = 1;
        g->beginRenderToSprite(snapshotSprite);
        draw(g);
        g->endRenderToSprite();
        snapshotSprite->dirty = 1;
        // The screen's centre is the starting value for the shatter point, ahead of the cursor's
        // position.
        float x = gameWidth() / 2.0f, y = gameHeight() / 2.0f;
        cursorPosition(x, y);
        shatterScreen(x, y);
    }
    switchSubGame(ScreenFrontend, nullptr, true);
    // After a creation the text that createProfile() set stays.
    if (!justCreated)
        setLeaveText(str::STR_PROFILE_LEAVE_NONE);
}

// The two id ranges are handled before the switch, and nothing is handled once the screen is
// leaving.
int ProfileMode::onEvent(int id)
{
    if (leaving)
        return 0;
    if (id >= FirstRow && id <= LastRow) {
        if (listBusy)
            return 0;
        const char16_t* name = profileName(listTop + id - FirstRow);
        Profile* current = currentProfileObject();
        // Clicking the profile that is already current changes nothing and starts no sequence.
        if (!name || (current && sameName(current->storedName(), name)))
            return 0;
        // The copy keeps the name valid should selecting a profile rebuild the list it points
        // into.
        const std::u16string copy = name;
        selectProfile(copy.c_str());
        startSequence(seq::SEQ_PROFILE_PANEL_CHANGE);
        // Blocks further row clicks and NewProfile until PanelChanged arrives, so two panel
        // changes cannot overlap from the list.
        listBusy = true;
        return 0;
    }
    if (id >= FirstCharacter && id <= LastCharacter) {
        startSequence(seq::SEQ_PROFILE_CHARACTER_CHOSEN);
        photoFlight = 1.0f;
        selectedCharacter = id - FirstCharacter;
        showCharacterPicture(selectedCharacter);
        if (profilePhoto)
            profilePhoto->steady = true;
        return 0;
    }
    switch (id) {
    case FillList:
        showProfileSummary();
        startSequence(seq::SEQ_PROFILE_SHOW);
        refreshProfileList();
        startSequence(seq::SEQ_PROFILE_LIST_REFRESH);
        if (creating) {
            startSequence(seq::SEQ_PROFILE_NEW_OPEN);
            startSequence(seq::SEQ_PROFILE_CREATING);
            selectedCharacter = -1;
            creating = true;
            // The list stays disabled during creation; ClosePanel or the next enter() enables it
            // again.
            setEnabled(treeRoot(tree::TREE_PROFILE_LIST), false);
        }
        break;
    case PanelChanged: listBusy = panelClosing = false; break;
    case FillSummary:
        showProfileSummary();
        startSequence(seq::SEQ_PROFILE_SHOW);
        if (creating)
            startSequence(seq::SEQ_PROFILE_CREATING);
        break;
    case ShakeScreen: shake(5, 0.5f); break;
    // Only noted here; the next updateScreen() runs the leave list.
    case RequestLeave: leaveRequested = true; break;
    case DeleteCurrent: {
        // The profile the question named, whatever became current meanwhile.
        Profile* current = currentProfileObject();
        // Taken and cleared at once, so one question deletes at most one profile. Without a
        // question the current profile is meant.
        std::u16string name = deleteAsked;
        deleteAsked.clear();
        if (name.empty() && current)
            name = current->storedName();
        if (name.empty() || !profileExists(name.c_str()))
            break;
        deleteProfile(name.c_str());
        enumerateProfiles();
        runEventList(evl::EVL_PROFILE_DELETED);
        // Deleting the last profile turns the screen to creation, the same state enter() picks for
        // an empty list.
        if (profileCount() == 0) {
            creating = true;
            startSequence(seq::SEQ_PROFILE_LAST_DELETED);
        } else {
            runEventList(evl::EVL_PROFILE_DELETE_LEAVING);
            refreshProfileList();
            creating = false;
        }
        startSequence(seq::SEQ_PROFILE_PANEL_CHANGE);
        listBusy = true;
        break;
    }
    case ShowNewWarning:
        setShown(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NEW), true);
        shake(5, 0.5f);
        break;
    case ClosePanel:
        panelClosing = true;
        creating = false;
        // Releasing the focus keeps later keys out of the name box.
        uiFocusedEdit = nullptr;
        startSequence(seq::SEQ_PROFILE_PANEL_CHANGE);
        refreshProfileList();
        setEnabled(treeRoot(tree::TREE_PROFILE_LIST), true);
        startSequence(seq::SEQ_PROFILE_PANEL_CLOSED);
        break;
    case ClearSummaryName:
        startSequence(seq::SEQ_PROFILE_CREATING);
        setText(widgetIn(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_NAME), u"");
        break;
    case ShowCurrentName:
        deleteAsked.clear();
        if (Profile* current = currentProfileObject()) {
            // The stored name is kept for the deletion, while the question shows name().
            deleteAsked = current->storedName();
            setText(widgetIn(tree::TREE_PROFILE_CURRENT, wid::W_PROFILE_CURRENT_NAME), current->name());
        }
        startSequence(seq::SEQ_PROFILE_NAME_SHOWN);
        break;
    case Accept:
        // A leave asked for while the new profile is not acceptable would
        // otherwise retry the create every step and never let the player on.
        if (creating) {
            if (!createProfile())
                leaveRequested = false;
        } else {
            goOn();
        }
        break;
    case CancelPanel:
        panelClosing = true;
        creating = false;
        uiFocusedEdit = nullptr;
        startSequence(seq::SEQ_PROFILE_PANEL_CLOSING);
        startSequence(seq::SEQ_PROFILE_PANEL_CHANGE);
        refreshProfileList();
        break;
    case NewProfile:
        if (listBusy)
            break;
        selectedCharacter = -1;
        creating = true;
        startSequence(seq::SEQ_PROFILE_PANEL_CHANGE);
        startSequence(seq::SEQ_PROFILE_NEW_OPEN);
        setEnabled(treeRoot(tree::TREE_PROFILE_LIST), false);
        break;
    case ConfirmDelete: startSequence(seq::SEQ_PROFILE_DELETE_FADE); break;
    case Forget:
        // Drops the question without deleting: the lists that follow a deletion run here too, but
        // the profile stays.
        deleteAsked.clear();
        runEventList(evl::EVL_PROFILE_DELETED);
        runEventList(evl::EVL_PROFILE_DELETE_LEAVING);
        startSequence(seq::SEQ_PROFILE_FORGET_FADE);
        break;
    case ReopenName:
        if (creating)
            startSequence(seq::SEQ_PROFILE_CREATING);
        break;
    case PageDown:
        // May overshoot the end; refreshProfileList() pulls it back. If kRows were 5, seven
        // profiles at top 1 would go to 3 and then to 2.
        listTop += 2;
        refreshProfileList();
        break;
    case PageUp:
        listTop = listTop - 2 < 0 ? 0 : listTop - 2;
        refreshProfileList();
        break;
    case ShowSummary: startSequence(seq::SEQ_PROFILE_SUMMARY_IN); break;
    case Submitted:
        startSequence(seq::SEQ_PROFILE_SUBMITTED_SUMMARY_IN);
        // A refused name leaves creating set, so the player can go on typing.
        if (creating)
            createProfile();
        break;
    default: break;
    }
    return 0;
}

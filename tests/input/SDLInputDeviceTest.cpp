/*
 * Checks SDLInputDevice against events pushed into SDL's own queue, with a Recorder listener
 * logging every key and mouse callback. The fixture flushes the queue and creates a fresh device
 * with keyboard, mouse and joystick enabled for each test. Pushed events are delivered only when
 * processEvents runs, so several pushes followed by one call arrive in push order. Keys must
 * arrive with SDL 1.2 symbol and modifier numbers and with characters from separate text-input
 * events. Keyboard keys drive mapped axes and buttons, joystick axes have a dead zone, and wheel
 * steps become button presses.
 */
#include "input/IInputEventListener.h"
#include "input/InputMask.h"
#include "input/SDLInputDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Compared field by field so a whole event sequence can be checked with one vector equality.
struct KeyRecord {
    int unicode, sym, modifier;
    bool isDown;
    bool operator==(const KeyRecord& o) const {
        return unicode == o.unicode && sym == o.sym && modifier == o.modifier && isDown == o.isDown;
    }
};

struct Recorder : IInputEventListener {
    bool keyEvent(int unicode, int sym, int modifier, bool isDown) override {
        keys.push_back({unicode, sym, modifier, isDown});
        return true;
    }
    bool mouseEvent(float, float, bool isDown, bool isUp, int button) override {
        mouse.push_back({isDown, isUp, button});
        return true;
    }
    // Only the flags and the button are kept; the two position arguments are dropped.
    struct MouseRecord {
        bool isDown, isUp;
        int button;
    };
    std::vector<KeyRecord> keys;
    std::vector<MouseRecord> mouse;
};

// The text event is added only on key-down, so a released key never carries a character.
void pushKey(SDL_Keycode key, bool down, uint16_t mod = 0, const char* text = nullptr) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
    if (down && text) {
        SDL_Event t;
        std::memset(&t, 0, sizeof(t));
        t.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, text, sizeof(t.text.text) - 1);
        SDL_PushEvent(&t);
    }
}

class SDLInputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_Init(SDL_INIT_EVENTS);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        device.reset(new SDLInputDevice(inputmask::Keyboard | inputmask::Mouse | inputmask::Joystick));
        // The listener is attached before any processEvents call, so no event goes unrecorded.
        device->addListener(&recorder);
    }
    void TearDown() override {
        // The device is destroyed before SDL_Quit, while SDL is still initialised.
        device.reset();
        SDL_Quit();
    }
    // Processing right after the push makes the next axis or button read reflect this key.
    void tap(SDL_Keycode key, bool down) {
        pushKey(key, down);
        device->processEvents();
    }
    float axis(int a) { return device->getAxis(0, a); }

    Recorder recorder;
    std::unique_ptr<SDLInputDevice> device;
};

TEST_F(SDLInputDeviceTest, KeysArriveWithLegacySymbolsModifiersAndCharacters) {
    pushKey(SDLK_F2, true);
    pushKey(SDLK_a, true, 0, "a");
    pushKey(SDLK_LSHIFT, true, KMOD_LSHIFT);
    pushKey(SDLK_a, true, KMOD_LSHIFT | KMOD_CAPS, "A");
    pushKey(SDLK_RETURN, true);
    pushKey(SDLK_KP_5, true, KMOD_NUM, "5");
    pushKey(SDLK_UP, false);
    pushKey(SDLK_e, true, 0, "\xC3\xA9");  // é
    device->processEvents();
    // Left shift is 0x0001, shift with caps 0x2001 and num lock 0x1000. Shifted 'A' gives unicode
    // 65 while sym stays 97. Return gives 13 without any text event. The key-up has unicode 0. é
    // arrives as 233 from its two-byte text.
    const std::vector<KeyRecord> expected = {
        {0, 283, 0, true},   {97, 97, 0, true},     {0, 304, 0x0001, true}, {65, 97, 0x2001, true},
        {13, 13, 0, true},   {53, 261, 0x1000, true}, {0, 273, 0, false},    {233, 101, 0, true},
    };
    EXPECT_EQ(recorder.keys, expected);
}

TEST_F(SDLInputDeviceTest, AxisOwnershipFollowsTheLastPressedKey) {
    // d then a: a presses last and owns axis 0, so the axis reads -1.
    tap(SDLK_d, true);
    tap(SDLK_a, true);
    EXPECT_EQ(axis(0), -1.0f);
    tap(SDLK_d, false);  // no longer the owner: nothing changes
    EXPECT_EQ(axis(0), -1.0f);
    tap(SDLK_a, false);
    EXPECT_EQ(axis(0), 0.0f);

    // a then d: d owns the axis, and releasing d zeroes the axis even though a is held.
    tap(SDLK_a, true);
    tap(SDLK_d, true);
    tap(SDLK_d, false);  // the owner goes: 0, although a is still held
    EXPECT_EQ(axis(0), 0.0f);
    tap(SDLK_a, false);

    tap(SDLK_SPACE, true);
    EXPECT_EQ(device->getButton(0, 9), 1.0f);
    // resetState clears held buttons without any key-up event.
    device->resetState();
    EXPECT_EQ(device->getButton(0, 9), 0.0f);

    // When one key is both the positive and the negative key, pressing it reads -1.
    device->setKeyboardAxisMapping(4, 'q', 'q');  // both directions on one key
    tap(SDLK_q, true);
    EXPECT_EQ(axis(4), -1.0f);
    tap(SDLK_q, false);
    EXPECT_EQ(axis(4), 0.0f);
    int positive = 0, negative = 0;
    device->getKeyboardAxisMapping(2, positive, negative);
    // Default mappings are reported in SDL 1.2 numbering, like the key events.
    EXPECT_EQ(positive, 275);
    EXPECT_EQ(negative, 276);
    EXPECT_EQ(device->getKeyboardButtonMapping(3), 308);
    EXPECT_EQ(device->getAxis(0, 99), 0.0f);  // out of range reads 0
    device->setKeyboardButtonMapping(99, 1);  // and writes nothing
}

TEST_F(SDLInputDeviceTest, JoystickAxesHaveADeadZoneAndKeysOverrideThem) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = 0;
    event.jaxis.value = 163;  // about 0.005
    SDL_PushEvent(&event);
    event.jaxis.axis = 1;
    // 16384 / 32767 is about 0.50002, within the 1e-4 tolerance. The 163 on axis 0 falls inside
    // the dead zone and reads 0.
    event.jaxis.value = 16384;
    SDL_PushEvent(&event);
    device->processEvents();
    EXPECT_EQ(axis(0), 0.0f);
    EXPECT_NEAR(axis(1), 0.5f, 1e-4);
    // Pressing w sets axis 1 to -1 despite the joystick's 0.5, so a key overrides the stick.
    tap(SDLK_w, true);
    EXPECT_EQ(axis(1), -1.0f);
}

TEST_F(SDLInputDeviceTest, WheelStepsAreButtonPressesAndQuitIsIgnored) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEWHEEL;
    // One wheel step down gives a button-5 press and then a release. The quit event gives no
    // callback, so exactly two mouse records arrive.
    event.wheel.y = -1;
    SDL_PushEvent(&event);
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    device->processEvents();
    ASSERT_EQ(recorder.mouse.size(), 2u);
    EXPECT_TRUE(recorder.mouse[0].isDown);
    EXPECT_EQ(recorder.mouse[0].button, 5);
    EXPECT_TRUE(recorder.mouse[1].isUp);
}

TEST(SDLInputDeviceMask, WithoutTheKeyboardBitThereAreNoMappingsAndNoKeyEvents) {
    SDL_Init(SDL_INIT_EVENTS);
    {
        SDLInputDevice device(inputmask::Mouse);
        Recorder recorder;
        device.addListener(&recorder);
        // Without the keyboard bit, mappings read 0 and pushed keys reach no listener.
        EXPECT_EQ(device.getKeyboardButtonMapping(0), 0);
        pushKey(SDLK_d, true);
        device.processEvents();
        EXPECT_TRUE(recorder.keys.empty());
    }
    SDL_Quit();
}

}  // namespace

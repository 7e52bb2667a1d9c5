// Window creation variants and the start-up failure path.

#include "DeviceTestFixture.h"

#include "base/util/Log.h"
#include "render/device/IRenderWindowEventListener.h"
#include "render/device/RenderStartup.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>

using gldevice::gl;

namespace {

// Listener that counts its calls and keeps the arguments of the latest one. lastActive starts true
// so that a delivered false is visible.
class RecordingListener : public IRenderWindowEventListener {
public:
    void onWindowEvent(int width, int height, int state, bool active) override {
        ++calls;
        lastWidth = width;
        lastHeight = height;
        lastState = state;
        lastActive = active;
    }
    int calls = 0, lastWidth = 0, lastHeight = 0, lastState = 0;
    bool lastActive = true;
};

// Queues an SDL window event carrying the given window's ID, or ID 0 when no window is given, for
// the render window's event processing to pick up.
void pushWindowEvent(SDL_Window* window, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = window ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&e);
}

}  // namespace

// Replaces the fixture's device and window with ones created with an 8-bit stencil buffer,
// multisampling and a gamma value. It then checks how setStencilState maps the front and back
// faces.
TEST_F(DeviceTest, GLRenderWindowStencilAndTwoSidedStencilState) {
    // Every object of a device goes before it.
    delete quadDecl;
    delete quad;
    // The fields are nulled, and device and window are assigned again below, so the fixture's
    // members point only at live objects.
    quadDecl = nullptr;
    quad = nullptr;
    delete window;
    delete device;
    device = new SdlGLRenderDevice();
    ASSERT_TRUE(device->init(false));
    RenderWindowDesc desc;
    desc.width = desc.height = 16;
    desc.fullscreen = false;
    desc.hasStencil = true;
    desc.stencilBits = 3;  // 8 bits
    desc.multisample = true;
    desc.multisampleSamples = 4;
    desc.gammaRed = 1.2f;
    window = device->createRenderWindow(desc);
    ASSERT_NE(window, nullptr) << log.text();
    EXPECT_TRUE(device->hasStencilBuffer());
    EXPECT_EQ(device->getStencilBits(), 8);
    ASSERT_TRUE(device->hasTwoSidedStencil());

    // With the last argument true, the given operations apply to front faces and back faces get
    // the mirror: INCR becomes DECR and INCR_WRAP becomes DECR_WRAP, as the reads below check.
    device->setStencilState(COMPARE_ALWAYS, 1, 0xff, STENCIL_KEEP, STENCIL_INCR, STENCIL_INCR_WRAP, true);
    GLint front = 0, back = 0, frontPass = 0, backPass = 0;
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &front);
    gl.GetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_FAIL, &back);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &frontPass);
    gl.GetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_PASS, &backPass);
    EXPECT_EQ(front, GL_INCR);
    EXPECT_EQ(back, GL_DECR);
    EXPECT_EQ(frontPass, GL_INCR_WRAP);
    EXPECT_EQ(backPass, GL_DECR_WRAP);
    // A mirrored view exchanges the faces.
    device->setInvertCulling(true);
    device->setStencilState(COMPARE_ALWAYS, 1, 0xff, STENCIL_KEEP, STENCIL_INCR, STENCIL_INCR_WRAP, true);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &front);
    gl.GetIntegerv(GL_STENCIL_BACK_PASS_DEPTH_FAIL, &back);
    EXPECT_EQ(front, GL_DECR);
    EXPECT_EQ(back, GL_INCR);
    // One-sided: the same operations for both faces.
    device->setStencilState(COMPARE_EQUAL, 3, 0x0f, STENCIL_ZERO, STENCIL_KEEP, STENCIL_REPLACE, false);
    GLint func = 0, ref = 0, fail = 0;
    gl.GetIntegerv(GL_STENCIL_FUNC, &func);
    gl.GetIntegerv(GL_STENCIL_REF, &ref);
    gl.GetIntegerv(GL_STENCIL_FAIL, &fail);
    EXPECT_EQ(func, GL_EQUAL);
    EXPECT_EQ(ref, 3);
    EXPECT_EQ(fail, GL_ZERO);
}

TEST_F(DeviceTest, GLRenderWindowDeliversMinimiseAndRestoreOnly) {
    RecordingListener listener;
    window->addEventListener(&listener);
    SDL_Window* sdlWindow = SDL_GL_GetCurrentWindow();
    // An input event stays queued for the input device.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    SDL_PushEvent(&key);
    // Minimising reports the window as inactive, along with its size, while the state stays
    // STATE_APP_ACTIVE.
    pushWindowEvent(sdlWindow, SDL_WINDOWEVENT_MINIMIZED);
    window->processEvents();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_FALSE(listener.lastActive);
    EXPECT_EQ(listener.lastState, IRenderWindowEventListener::STATE_APP_ACTIVE);
    EXPECT_EQ(listener.lastWidth, kSize);
    pushWindowEvent(sdlWindow, SDL_WINDOWEVENT_RESTORED);
    // Only the restore reaches the listener; the move causes no call, so the count goes from 1 to
    // 2.
    pushWindowEvent(sdlWindow, SDL_WINDOWEVENT_MOVED);
    window->processEvents();
    EXPECT_EQ(listener.calls, 2);
    EXPECT_TRUE(listener.lastActive);
    SDL_Event left{};
    bool keyStillQueued = false;
    while (SDL_PollEvent(&left)) keyStillQueued |= left.type == SDL_KEYDOWN;
    EXPECT_TRUE(keyStillQueued);
    window->swapBuffers();
}

TEST(RenderStartup, NoWindowShowsThe3DErrorAndReturnsNull) {
    setenv("TOLVEX_HEADLESS", "1", 1);
    // The dummy SDL driver has no OpenGL, so window creation must fail and the start-up error path
    // is taken.
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // a video driver without OpenGL
    CaptureLogSink log;
    Log::instance().addSink(&log);
    std::unique_ptr<IRenderDevice> device(renderstartup::createRenderDevice(false));
    // Device creation itself succeeds; only the window fails.
    ASSERT_NE(device, nullptr);
    RenderWindowDesc desc;
    desc.fullscreen = false;
    desc.caption = "Game";
    // stderr is captured because the error text goes there, prefixed with the window caption.
    testing::internal::CaptureStderr();
    IRenderWindow* window = renderstartup::createRenderWindowOrReport(device.get(), desc);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window, nullptr);
    EXPECT_NE(stderrText.find(std::string("Game: ") + renderstartup::kInit3DErrorText), std::string::npos)
        << stderrText;
    EXPECT_NE(log.text().find("Error: Could not create the window"), std::string::npos);
    Log::instance().removeSink(&log);
    device.reset();
    // SDL is shut down and the video driver setting removed, so later tests do not run against the
    // dummy driver.
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
}

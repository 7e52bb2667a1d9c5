#pragma once
#include "app/Application.h"
#include "app/ConsolePanel.h"
#include "app/FrameGraph.h"
#include "net/ScriptDebugLink.h"

#include <cstdint>
#include <string>

// The engine's application: builds every subsystem in the fixed start-up
// order and does the per-frame work of the game.
class EngineApplication : public Application {
public:
    explicit EngineApplication(const StartupParameters& parameters);
    ~EngineApplication() override;

    bool keyEvent(int unicode, int sym, int modifier, bool isDown) override;
    bool mouseEvent(float posX, float posY, bool isDown, bool isUp, int button) override;
    void update(float dt) override;
    void render() override;

private:
    void construct();
    void handleDevelopmentKey(int unicode, int sym);
    void addRendererCommands();
    // Window width / height, or the desktop's shape in full screen.
    float aspectRatio() const;
    // F7: the camera after the active one, depth first from the root.
    void activateNextCamera();
    // After the game's script ran: shows new script errors. False when a
    // start-up error ends a headless run.
    bool checkScriptErrors(bool duringStartup);
    // The listener follows the active camera; then the streams are fed.
    void updateListener(float elapsedMs);
    // F10 or connectAtStart: the script debugger at the configured address.
    bool connectScriptDebugger();

    float m_audioAccumulator = 0.0f;
    float m_audioElapsedMs = 0.0f;  // since the listener last moved
    bool m_hasListenerPosition = false;
    bool m_showBones = false;  // console switch
    bool m_showFrameGraph = false;  // console switch
    FrameGraph m_frameGraph;
    ConsolePanel m_consolePanel;
    unsigned m_seenScriptErrors = 0;
    std::string m_shownScriptError;
    // The script debugger: loopback by default, since a connected debugger
    // can read and change the game's state.
    std::string m_scriptDebuggerHost = "127.0.0.1";
    uint16_t m_scriptDebuggerPort = 61407;
    ScriptDebugLink m_scriptDebugLink;
};

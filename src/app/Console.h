#pragma once
#include "base/util/ILogSink.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class IConsoleCommand;

// The developer console: a log sink that keeps the output lines, runs the
// commands subsystems register and keeps a history of typed lines in the
// profile folder.
class Console : public ILogSink {
public:
    static constexpr int kVisibleLineCount = 23;

    explicit Console(const std::string& profilePath);
    ~Console() override;

    void write(const std::string& text) override;

    void addCommand(IConsoleCommand* command);  // takes ownership
    IConsoleCommand* findCommand(const std::string& name) const;

    void toggle();
    // Opens the console unless it is open already (errors worth seeing).
    void show();
    bool isVisible() const { return m_visible; }
    // Only while visible: editing keys, history, completion, Return.
    void keyPress(int sym, int unicode);
    // Runs one typed line as if Return was pressed on it.
    void executeLine(const std::string& line);
    // Runs a line for a script: like Return, echoed, but kept out of the
    // history. Returns what the line wrote after its prompt line.
    std::string executeScriptLine(const std::string& line);

    static constexpr size_t kMaxOutputLines = 2000;
    static constexpr size_t kMaxHistory = 500;
    static constexpr size_t kHistoryFileRewriteLines = 1000;
    static constexpr size_t kMaxInputLength = 511;

    const std::vector<std::string>& getOutputLines() const { return m_outputLines; }
    const std::string& getCurrentOutputLine() const { return m_currentLine; }
    const std::string& getInputLine() const { return m_input; }
    const std::vector<std::string>& getHistory() const { return m_history; }
    const std::string& getHistoryFilePath() const { return m_historyPath; }

    // The slide animation and the text block of the panel, advanced by the
    // frame time. Drawing is done by the caller with the default font.
    void advance(float frameTimeMs);
    float getOpenAmount() const { return m_openAmount; }
    std::string composeText() const;

private:
    void loadHistory();
    std::string runLine(const std::string& line, bool typed);
    void remember(const std::string& line);
    void appendOutput(const std::string& text);
    void complete();
    void endCompletion();
    void showHistoryEntry();

    std::vector<std::string> m_outputLines;
    std::string m_currentLine;
    std::map<std::string, std::unique_ptr<IConsoleCommand>> m_commands;
    std::vector<std::string> m_history;
    std::string m_historyPath;
    size_t m_historyFileLines = 0;
    std::string* m_capture = nullptr;  // what the running line writes
    size_t m_historyPosition = 0;
    std::string m_savedInput;
    std::string m_input;
    int m_scroll = 0;
    bool m_visible = false;
    bool m_animating = false;
    float m_openAmount = 0.0f;
    float m_cursorPhase = 0.0f;
    int m_completionIndex = -1;
    std::string m_completionPrefix;
};

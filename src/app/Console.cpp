/*
 * A sliding text console: keys edit an input line with history browsing and Tab completion, and
 * Return runs that line through the registered commands or the built-in clear and help. runLine
 * collects each line's output so executeScriptLine can return it to a caller, while appendOutput
 * keeps the shown output as a capped list of lines. advance moves the slide and the cursor blink
 * by frame time, and composeText builds the text to draw from that state. The history is loaded
 * from a file beside the profile path at construction, appended to for each typed line, and
 * rewritten once the file grows too long.
 */
#include "app/Console.h"

#include "app/IConsoleCommand.h"
#include "app/SdlKeys.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kPrompt = "# ";
constexpr float kSlideTimeMs = 750.0f;
// The cursor shows in the second half of each period, from 500 ms on, in composeText.
constexpr float kBlinkPeriodMs = 1000.0f;


// Trims blanks, CR and LF at both ends, then splits only on spaces, so tabs stay inside words and
// runs of spaces give no empty words: "  help  echo \n" becomes "help" and "echo".
std::vector<std::string> splitWords(const std::string& line) {
    const char* blanks = " \r\n";
    size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    size_t last = line.find_last_not_of(blanks);
    const std::string trimmed = line.substr(first, last - first + 1);
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < trimmed.size()) {
        size_t end = trimmed.find(' ', pos);
        if (end == std::string::npos) end = trimmed.size();
        if (end > pos) words.push_back(trimmed.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}
// Encodes a code point as 1 to 4 bytes, for example 0xE9 as 0xC3 0xA9; a negative value becomes a
// huge unsigned number and is dropped, like anything from 0x110000 up.
void appendUtf8(std::string& out, int code) {
    const unsigned c = static_cast<unsigned>(code);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return;  // a lone surrogate is no character
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace

Console::Console(const std::string& profilePath) : m_historyPath(profilePath + ".shell_history") {
    loadHistory();
}

Console::~Console() = default;

// A missing file leaves the history empty. The buffer fits a longest typed line plus its newline
// and terminator.
void Console::loadHistory() {
    FILE* file = std::fopen(m_historyPath.c_str(), "r");
    if (!file) return;
    char buffer[kMaxInputLength + 2];
    bool skipping = false;  // the rest of a line too long to be typed
    while (std::fgets(buffer, sizeof(buffer), file)) {
        size_t length = std::strlen(buffer);
        const bool complete = length > 0 && buffer[length - 1] == '\n';
        // A line that does not fit arrives in pieces: every piece is dropped and the line counts
        // once as a file line when its newline arrives; a last line without a newline is kept at
        // end of file.
        if (skipping || (!complete && !std::feof(file))) {
            skipping = !complete;
            if (complete) ++m_historyFileLines;
            continue;
        }
        ++m_historyFileLines;
        while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
        m_history.emplace_back(buffer);
        if (m_history.size() > kMaxHistory) m_history.erase(m_history.begin());
    }
    std::fclose(file);
}

void Console::write(const std::string& text) { appendOutput(text); }

// While runLine is running, all text also goes to its capture; text after the last newline waits
// in m_currentLine and is not yet a stored line.
void Console::appendOutput(const std::string& text) {
    if (m_capture) *m_capture += text;
    for (char c : text) {
        if (c == '\n') {
            m_outputLines.push_back(std::move(m_currentLine));
            m_currentLine.clear();
        } else {
            m_currentLine += c;
        }
    }
    // The newest lines only: a long session does not grow without end.
    if (m_outputLines.size() > kMaxOutputLines)
        m_outputLines.erase(m_outputLines.begin(),
                            m_outputLines.begin() + static_cast<long>(m_outputLines.size() - kMaxOutputLines));
}

// The console owns the command from here on; one with the same name replaces the earlier one, and
// null is ignored.
void Console::addCommand(IConsoleCommand* command) {
    if (command) m_commands[command->getName()].reset(command);
}

IConsoleCommand* Console::findCommand(const std::string& name) const {
    auto it = m_commands.find(name);
    return it == m_commands.end() ? nullptr : it->second.get();
}

// During a slide only the direction flips, so the motion reverses from where it is; otherwise the
// slide starts from fully closed or fully open.
void Console::toggle() {
    m_visible = !m_visible;
    if (!m_animating) {
        m_animating = true;
        m_openAmount = m_visible ? 0.0f : 1.0f;
    }
}

void Console::show() {
    if (!m_visible) toggle();
}

void Console::executeLine(const std::string& line) { runLine(line, true); }

std::string Console::executeScriptLine(const std::string& line) { return runLine(line, false); }

// m_historyFileLines tracks the lines in the file. If the rewrite fails the count stays over the
// limit, so the next typed line tries again.
void Console::remember(const std::string& line) {
    m_history.push_back(line);
    if (m_history.size() > kMaxHistory) m_history.erase(m_history.begin());
    if (FILE* file = std::fopen(m_historyPath.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
        ++m_historyFileLines;
    }
    // Past its limit the file is written anew with the kept entries, in one
    // step, so a crash never leaves it half written.
    if (m_historyFileLines > kHistoryFileRewriteLines) {
        std::string text;
        for (const std::string& entry : m_history) text += entry + "\n";
        if (platform::writeFileAtomically(m_historyPath, text)) m_historyFileLines = m_history.size();
    }
}

// Only typed lines are saved to history and reset the input, scroll, history position and
// completion; script lines keep that state and get the captured output back. The prompt echo goes
// straight to the output lines and is never captured.
std::string Console::runLine(const std::string& line, bool typed) {
    m_outputLines.push_back(kPrompt + line);
    std::string captured;
    m_capture = &captured;
    std::vector<std::string> words;
    if (!line.empty()) {
        if (typed) remember(line);
        words = splitWords(line);
    }

    bool handled = false;
    if (!words.empty()) {
        const std::string& first = words[0];
        // Registered commands are checked first, so one named clear or help hides the built-in.
        if (IConsoleCommand* command = findCommand(first)) {
            appendOutput(command->execute(words) + "\n");
            handled = true;
        } else if (first == "clear" || first == "cls") {
            m_outputLines.clear();
            handled = true;
        } else if (first == "man" || first == "help") {
            if (words.size() > 1) {
                if (IConsoleCommand* topic = findCommand(words[1]))
                    appendOutput(topic->getHelp());
                else
                    appendOutput("Command " + words[1] + " not found.");
            } else {
                for (const auto& entry : m_commands)
                    appendOutput(entry.first + "\n" + entry.second->getHelp() + "\n\n");
            }
            appendOutput("\n");
            handled = true;
        }
    }
    // An empty or all-blank line has no words and ends here, printing the raw line before the
    // message.
    if (!handled) appendOutput(line + ": command not found\n");
    m_capture = nullptr;

    if (typed) {
        m_input.clear();
        m_scroll = 0;
        m_historyPosition = 0;
        m_completionIndex = -1;
    }
    return captured;
}

void Console::endCompletion() {
    m_completionIndex = -1;
    m_scroll = 0;
}

// Position 1 is the newest entry, so with 3 entries it reads index 2; position 0 brings back what
// was typed before browsing began.
void Console::showHistoryEntry() {
    if (m_historyPosition == 0) m_input = m_savedInput;
    else m_input = m_history[m_history.size() - m_historyPosition];
}

// The first Tab takes the input as a prefix and shows the first match plus a space; each further
// Tab restores that prefix and moves to the next match. After the last match it wraps to the first
// without a trailing space, and an empty input matches every command.
void Console::complete() {
    if (m_completionIndex >= 0) m_input = m_completionPrefix;
    std::vector<std::string> matches;
    for (const auto& entry : m_commands)
        if (entry.first.compare(0, m_input.size(), m_input) == 0) matches.push_back(entry.first);
    if (matches.empty()) return;
    m_completionPrefix = m_input;
    if (m_completionIndex + 1 < static_cast<int>(matches.size())) {
        ++m_completionIndex;
        m_input = matches[m_completionIndex] + " ";
    } else {
        m_completionIndex = 0;
        m_input = matches[0];
    }
}

void Console::keyPress(int sym, int unicode) {
    if (!m_visible) return;
    switch (sym) {
        case sdlkeys::Backspace:
            // The whole last character, however many bytes it took.
            while (!m_input.empty() && (static_cast<unsigned char>(m_input.back()) & 0xC0) == 0x80) m_input.pop_back();
            if (!m_input.empty()) m_input.pop_back();
            endCompletion();
            break;
        case sdlkeys::Tab: complete(); break;
        case sdlkeys::Return: executeLine(m_input); break;
        case sdlkeys::Up:
            if (m_historyPosition == 0) m_savedInput = m_input;
            // Up stops at the oldest entry; the input typed before browsing is saved on the first
            // step.
            if (m_historyPosition < m_history.size()) {
                ++m_historyPosition;
                showHistoryEntry();
            }
            endCompletion();
            break;
        case sdlkeys::Down:
            if (m_historyPosition > 0) {
                --m_historyPosition;
                showHistoryEntry();
            }
            endCompletion();
            break;
        case sdlkeys::PageUp:
            // Scrolls back one line only while more than kVisibleLineCount lines stay above the
            // bottom of the view.
            if (static_cast<int>(m_outputLines.size()) - m_scroll > kVisibleLineCount) ++m_scroll;
            break;
        case sdlkeys::PageDown:
            if (m_scroll > 0) --m_scroll;
            break;
        default: {
            // Typed characters as UTF-8 (the font draws Latin-1).
            if (unicode >= 32 && unicode != 127 && m_input.size() + 4 <= kMaxInputLength) appendUtf8(m_input, unicode);
            endCompletion();
            break;
        }
    }
}

void Console::advance(float frameTimeMs) {
    if (m_animating) {
        // Moves toward 1 while shown and toward 0 while hidden, then clamps and stops the slide at
        // either end.
        m_openAmount += frameTimeMs / kSlideTimeMs * (m_visible ? 1.0f : -1.0f);
        if (m_openAmount >= 1.0f || m_openAmount <= 0.0f) {
            m_openAmount = m_openAmount >= 1.0f ? 1.0f : 0.0f;
            m_animating = false;
        }
    }
    m_cursorPhase += frameTimeMs;
    while (m_cursorPhase >= kBlinkPeriodMs) m_cursorPhase -= kBlinkPeriodMs;
}

std::string Console::composeText() const {
    if (!m_visible && !m_animating) return "";
    // When scrolled the prompt line is not drawn, so one more output line fills its place.
    const int count = kVisibleLineCount + (m_scroll > 0 ? 1 : 0);
    const int end = static_cast<int>(m_outputLines.size()) - m_scroll;
    // With 10 output lines, a scroll of 2 and 5 visible lines, end is 8, count is 6 and begin is
    // 2.
    const int begin = end - count < 0 ? 0 : end - count;
    std::string text;
    for (int i = begin; i < end; ++i) text += m_outputLines[i] + "\n";
    if (m_scroll == 0) {
        text += kPrompt + m_input;
        if (m_cursorPhase >= kBlinkPeriodMs / 2) text += "_";
    }
    return text;
}

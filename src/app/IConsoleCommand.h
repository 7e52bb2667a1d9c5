#pragma once
#include <string>
#include <vector>

// A command the console can run. `words` holds the typed words with the
// command name first; the result is the reply text.
class IConsoleCommand {
public:
    virtual ~IConsoleCommand() = default;
    virtual const std::string& getName() const = 0;
    virtual const std::string& getHelp() const = 0;
    virtual std::string execute(const std::vector<std::string>& words) = 0;
};

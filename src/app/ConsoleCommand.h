/*
 * Declares a console command that is either a typed engine variable reached through a pointer or a
 * callback given the typed words. Instances come only from the static factories, since the
 * constructor is private. The factories return heap objects meant for Console::addCommand, which
 * takes ownership.
 */
#pragma once
#include "app/IConsoleCommand.h"

#include <functional>

// The console's command kinds: named engine variables the user can read
// and set, and functions.
class ConsoleCommand : public IConsoleCommand {
public:
    using Function = std::function<std::string(const std::vector<std::string>& words)>;

    // toggle decides whether the bare command name flips the value or only reports it.
    static ConsoleCommand* boolean(const std::string& name, const std::string& help, bool* target, bool toggle);
    // mask selects the bits that the command sets or clears together; the other bits of the int
    // are left alone.
    static ConsoleCommand* bit(const std::string& name, const std::string& help, int* target, int mask, bool toggle);
    // min and max are both accepted values.
    static ConsoleCommand* integer(const std::string& name, const std::string& help, int* target, int min, int max);
    static ConsoleCommand* real(const std::string& name, const std::string& help, float* target, float min, float max);
    static ConsoleCommand* vector(const std::string& name, const std::string& help, float* target);
    static ConsoleCommand* function(const std::string& name, const std::string& help, Function function);

    const std::string& getName() const override { return m_name; }
    const std::string& getHelp() const override { return m_help; }
    std::string execute(const std::vector<std::string>& words) override;

private:
    enum class Kind { Boolean, Bit, Integer, Float, Vector, Function };
    ConsoleCommand(Kind kind, const std::string& name, const std::string& help);
    std::string valueText() const;

    Kind m_kind;
    std::string m_name;
    std::string m_help;
    // Points at a bool, an int, a float or three consecutive floats according to m_kind. The
    // variable must outlive the command, which dereferences it on every execute.
    void* m_target = nullptr;
    bool m_toggle = false;
    int m_mask = 0;
    int m_intMin = 0, m_intMax = 0;
    float m_floatMin = 0.0f, m_floatMax = 0.0f;
    Function m_function;
};

#pragma once
#include <mutex>
#include <string>
#include <vector>

class ILogSink;

// The one process-wide log. It hands each fragment, unchanged, to every sink
// in the order they were added. Messages carry their own prefix and "\n".
// Threads may log and add or remove sinks at any time: a sink removed is
// never written to after removeSink returns.
class Log {
public:
    static Log& instance();

    void addSink(ILogSink* sink);
    void removeSink(ILogSink* sink);

    Log& write(const std::string& text);
    Log& write(const char* text);
    Log& write(int value);
    Log& write(unsigned value);
    Log& write(long value);
    Log& write(unsigned long value);
    Log& write(long long value);
    Log& write(unsigned long long value);
    Log& write(float value);
    Log& write(double value);

    template <typename T>
    Log& operator<<(const T& value) { return write(value); }

private:
    Log() = default;
    // Recursive: a sink may log while it is written to.
    std::recursive_mutex m_mutex;
    std::vector<ILogSink*> m_sinks;
};

// Shorthand for Log::instance().
inline Log& logger() { return Log::instance(); }

// Default stream format of a float: up to six significant digits.
std::string formatNumber(double value);

// Internal consistency error: "Error: message\n" and, with a source file,
// "file(line) : Error\n". Never stops the program.
void reportError(const char* sourceFile, const std::string& message, int line);

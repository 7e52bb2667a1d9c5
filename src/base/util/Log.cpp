/*
 * Implements the process-wide log. Every write, whatever its overload, becomes a string and goes
 * to the string overload, which hands it to each sink in turn under one recursive lock. Because
 * the lock is held during the writes, a sink cannot be removed while it is being written to.
 * Numbers are formatted with std::to_string or %g.
 */
#include "base/util/Log.h"

#include "base/util/ILogSink.h"

#include <algorithm>
#include <cstdio>

Log& Log::instance() {
    static Log log;
    return log;
}

void Log::addSink(ILogSink* sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (sink) m_sinks.push_back(sink);
}

void Log::removeSink(ILogSink* sink) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (it != m_sinks.end()) m_sinks.erase(it);
}

Log& Log::write(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Index loop: a sink may add or remove sinks while being written to.
    for (size_t i = 0; i < m_sinks.size(); ++i) m_sinks[i]->write(text);
    return *this;
}

// A null C string logs as nothing.
Log& Log::write(const char* text) { return write(std::string(text ? text : "")); }
Log& Log::write(int value) { return write(std::to_string(value)); }
Log& Log::write(unsigned value) { return write(std::to_string(value)); }
Log& Log::write(long value) { return write(std::to_string(value)); }
Log& Log::write(unsigned long value) { return write(std::to_string(value)); }
Log& Log::write(long long value) { return write(std::to_string(value)); }
Log& Log::write(unsigned long long value) { return write(std::to_string(value)); }
Log& Log::write(float value) { return write(formatNumber(value)); }
Log& Log::write(double value) { return write(formatNumber(value)); }

std::string formatNumber(double value) {
    char buffer[64];
    // %g gives up to six significant digits and drops trailing zeros: 0.5 gives "0.5" and
    // 1234567.0 gives "1.23457e+06".
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

void reportError(const char* sourceFile, const std::string& message, int line) {
    Log& log = Log::instance();
    // Each piece is its own write and takes the lock on its own, so another thread's output can
    // land between the pieces.
    log << "Error" << ": " << message << "\n";
    if (sourceFile) log << sourceFile << "(" << line << ") : " << "Error" << "\n";
}

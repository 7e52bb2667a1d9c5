#pragma once
#include <string>

// AL and ALC error checks. After an AL call the code asks for the pending
// error; when there is one the log gets "AL: error ... " + its text + "\n"
// and then the operation's own message.
namespace alerrors {

// True (after logging) when an AL error is pending.
bool failed(const char* message);
bool failed(const std::string& message);
// The pending AL error code (AL_NO_ERROR when none); clears it.
int take();
// Logs an error taken with take().
void report(int error, const std::string& message);
// Drops a pending AL error without logging (after a probe that may fail).
void clear();

// True (after logging "ALC: error.... " + text + "\n") when the device of the
// current context has an ALC error pending.
bool alcFailed();

}  // namespace alerrors

/*
 * Looks up the German version of a few fixed start-up texts; any other user language, or any text
 * not in the table, comes back unchanged.
 */
#include "app/Translation.h"

#include "platform/Platform.h"

namespace translation {

const char* const kNo3DSystemText =
    "Error: Could not init 3D system.\nShader Model 2.0 is required.\n\nPlease install the latest video drivers.";

namespace {
struct Entry {
    const char* english;
    const char* german;
};
const Entry kGerman[] = {
    {kNo3DSystemText,
     "Fehler: Konnte 3D system nicht initialisieren.\nShader Model 2.0 wird vorausgesetzt.\n\n"
     "Bitte die neusten Grafikkartentreiber installieren."},
    {"Error", "Fehler"},
};
}  // namespace

std::string translate(const std::string& english) {
    if (!platform::userLanguageIsGerman()) return english;
    // Matching compares characters, so any string equal to kNo3DSystemText matches, not only that
    // constant itself.
    for (const Entry& e : kGerman)
        if (english == e.english) return e.german;
    return english;
}

}  // namespace translation

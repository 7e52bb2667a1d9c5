/*
 * Writes and reads the comment header carried by generated GLSL text. writeHeader emits one line
 * for the stage, one for the registers and one per sampler and attribute; parseHeader rebuilds a
 * GlslProgramInfo from those lines wherever they stand in the text.
 */
#include "render/device/GlslProgramText.h"

#include <sstream>

namespace glsltext {

std::string writeHeader(const GlslProgramInfo& info) {
    std::string out = "// tolvex stage ";
    out += info.vertex ? "vertex\n" : "fragment\n";
    // For example, 12 registers in tvx_r give "// tolvex registers 12 tvx_r".
    out += "// tolvex registers " + std::to_string(info.numRegisters) + " " + info.registerArray + "\n";
    for (const GlslSamplerBinding& s : info.samplers)
        out += "// tolvex sampler " + s.glslName + " " + std::to_string(s.unit) + " " + s.cgName + "\n";
    for (const GlslAttributeBinding& a : info.attributes)
        out += "// tolvex attribute " + a.glslName + " " + std::to_string(a.index) + "\n";
    return out;
}

bool parseHeader(const std::string& text, GlslProgramInfo& info) {
    // Starts from the defaults, so keys left out keep them; other lines and unknown keys are
    // skipped, but one malformed known line fails the whole parse.
    info = GlslProgramInfo();
    bool haveStage = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 10, "// tolvex ") != 0) continue;
        std::istringstream words(line.substr(10));
        std::string key;
        words >> key;
        if (key == "stage") {
            std::string stage;
            words >> stage;
            if (stage != "vertex" && stage != "fragment") return false;
            info.vertex = stage == "vertex";
            haveStage = true;
        } else if (key == "registers") {
            if (!(words >> info.numRegisters >> info.registerArray) || info.numRegisters < 0 ||
                info.numRegisters > kMaxRegisters)
                return false;
        } else if (key == "sampler") {
            GlslSamplerBinding s;
            if (!(words >> s.glslName >> s.unit) || s.unit < 0 || s.unit > 31) return false;
            // The Cg name is the rest of the line minus the single separating space, so it may
            // itself contain spaces.
            std::getline(words, s.cgName);
            if (!s.cgName.empty() && s.cgName[0] == ' ') s.cgName.erase(0, 1);
            info.samplers.push_back(s);
        } else if (key == "attribute") {
            GlslAttributeBinding a;
            if (!(words >> a.glslName >> a.index) || a.index < 0 || a.index > 15) return false;
            info.attributes.push_back(a);
        }
    }
    // Succeeds only when a stage line was found; a later stage line overrides an earlier one.
    return haveStage;
}

}  // namespace glsltext

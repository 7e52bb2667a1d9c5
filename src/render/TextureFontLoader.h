#pragma once
#include "render/TextureFont.h"

#include <memory>
#include <string>

class IProgramCache;
class IRenderDevice;

// Reads a font description (XML, root element "font") and its RGBA image,
// measures the glyph widths and builds the character map. Every failure
// logs "Error: Texture font loading failed. File <path>" and gives false.
bool readTextureFontDesc(const std::string& descriptionPath, TextureFontDesc& out);

// The font of a description on the device, or null (after the message
// above). The fragment program comes from "shared/shader/font.cg"; without
// it the text is drawn through the fixed-function stage.
std::unique_ptr<TextureFont> loadTextureFont(const std::string& descriptionPath, IRenderDevice* device,
                                             IProgramCache* programs = nullptr);

// The engine's default font path.
constexpr const char* kDefaultFontFile = "shared/font/defaultFont.xml";
constexpr const char* kFontProgramFile = "shared/shader/font.cg";

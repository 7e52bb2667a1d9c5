/*
 * Binds script calls for text, overlays and screenshots to the engine's render services. Each
 * registered method carries the IRenderServices pointer as its context, and the handlers read it
 * back from the call frame. The handlers return without effect when a font, device, window or
 * string argument is missing. Overlay is a script class whose constructor loads its texture
 * through the resource manager.
 */
#include "render/TextScriptFunctions.h"

#include "base/util/Log.h"
#include "resource/image/ImageIO.h"
#include "render/Overlay.h"
#include "render/IRenderServices.h"
#include "render/Texture.h"
#include "render/TextureFont.h"
#include "render/device/IRenderDevice.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "script/CoreScriptFunctions.h"
#include "script/IScriptSystem.h"

namespace {

// contextAs is dereferenced without a check, so every method registered here must be given
// &services as its context.
IRenderServices& services(const ScriptCallFrame& frame) { return *frame.contextAs<IRenderServices>(); }
TextureFont* defaultFont(const ScriptCallFrame& frame) { return services(frame).getDefaultFont(); }

// ---- Text ---------------------------------------------------------------

void renderText(Entity*, ScriptCallFrame& frame) {
    TextureFont* font = defaultFont(frame);
    // Argument indices follow the registration below: x, y and size are 0 to 2, and the text is
    // index 3.
    const char* text = frame.getString(3);
    if (!font || !text) return;
    font->renderText(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), text);
}

void setTextColor(Entity*, ScriptCallFrame& frame) {
    if (TextureFont* font = defaultFont(frame))
        font->setColor(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3));
}

void setTextBold(Entity*, ScriptCallFrame& frame) {
    if (TextureFont* font = defaultFont(frame)) font->setBold(frame.getBool(0));
}

void setTextAlignment(Entity*, ScriptCallFrame& frame) {
    // The integer is passed on unchanged. The registered doc names 0, 1 and 2, and no other value
    // is rejected here.
    if (TextureFont* font = defaultFont(frame)) font->setAlignment(frame.getInt(0));
}

// ---- Overlays -----------------------------------------------------------

Entity* createOverlay(ScriptCallFrame& frame) {
    const char* name = frame.getString(0);
    const char* textureFile = frame.getString(1);
    if (!name || !textureFile) return nullptr;
    // The returned texture carries the reference that the Overlay takes over and releases in its
    // destructor. A failed load creates no overlay.
    auto* texture = static_cast<Texture*>(
        ResourceManager::instance().load(textureFile, resourcetype::Texture, nullptr, true));
    if (!texture) return nullptr;
    auto* overlay = new Overlay(name, texture);
    adoptScriptObject(overlay);
    return overlay;
}

// Through dynamic_cast, the overlay methods do nothing when the entity they are called on is not
// an Overlay.
Overlay* asOverlay(Entity* self) { return dynamic_cast<Overlay*>(self); }

void setOverlayColor(Entity* self, ScriptCallFrame& frame) {
    if (Overlay* overlay = asOverlay(self))
        overlay->setColor(frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3));
}

void setOverlayUVs(Entity* self, ScriptCallFrame& frame) {
    Overlay* overlay = asOverlay(self);
    if (!overlay) return;
    float uvs[8];
    // Eight floats in the order setUVs expects: (u, v) of the lower-left, upper-left, lower-right
    // and upper-right corners.
    for (int i = 0; i < 8; ++i) uvs[i] = frame.getFloat(i);
    overlay->setUVs(uvs);
}

void renderOverlay(Entity* self, ScriptCallFrame& frame) {
    Overlay* overlay = asOverlay(self);
    IRenderDevice* device = services(frame).getRenderDevice();
    IRenderWindow* window = services(frame).getRenderWindow();
    if (!overlay || !device || !window) return;
    // The window size is read on every call, so after a resize the overlay rebuilds its vertices
    // on the next draw.
    overlay->render(*device, frame.getFloat(0), frame.getFloat(1), frame.getFloat(2), frame.getFloat(3),
                    window->getWidth(), window->getHeight(), services(frame).isStereoWindow());
}

// ---- Screenshots --------------------------------------------------------

void saveScreenshotFunction(Entity*, ScriptCallFrame& frame) {
    // The result of saveScreenshot is dropped, so a failed save gives the script no sign.
    if (const char* fileName = frame.getString(0)) saveScreenshot(services(frame), fileName);
}

}  // namespace

bool saveScreenshot(IRenderServices& services, const char* fileName) {
    IRenderDevice* device = services.getRenderDevice();
    IRenderWindow* window = services.getRenderWindow();
    if (!fileName || !device || !window) return false;
    // The window becomes the render target for the read, and the previous target is restored at
    // the end whether the save worked or not.
    IRenderTarget* previous = device->getRenderTarget();
    device->setRenderTarget(window);
    // Flushing first puts the texts queued so far this frame into the picture.
    if (TextureFont* font = services.getDefaultFont()) font->flush();
    ImageData image;
    image.width = window->getWidth();
    image.height = window->getHeight();
    image.channels = 3;
    image.imageFormat = ImageData::FormatRGB;
    image.componentType = ImageData::ComponentByte;
    // The buffer size comes from the window. A size of zero fails without any pixels being read.
    image.data.resize(static_cast<size_t>(window->getPixelDataSize()));
    bool ok = !image.data.empty() && window->readPixels(image.data.data(), device);
    // Read lowest row first; the file starts with the top row.
    image.flipRequested = true;
    // saveImage picks the file format, and per the registered doc that is PNG or JPEG by the
    // name's ending.
    if (ok) ok = imageio::saveImage(image, fileName);
    device->setRenderTarget(previous);
    return ok;
}

void registerTextScriptFunctions(IScriptSystem& system, IRenderServices& services) {
    // The last argument is the context that services() reads back from the frame in each handler.
    system.registerFunction(Method("renderText", renderText, {ScriptFloat, ScriptFloat, ScriptFloat, ScriptString}, {}, &services).doc("x y size text", "Queues a text for this frame; x, y in 0..1 from the bottom left, size as a fraction of the screen height."));
    system.registerFunction(Method("setTextColor", setTextColor, {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("r g b a", "The colour of texts queued afterwards."));
    system.registerFunction(Method("setTextBold", setTextBold, {ScriptBoolean}, {}, &services).doc("bold", "Bold type for texts queued afterwards."));
    system.registerFunction(Method("setTextAlignment", setTextAlignment, {ScriptInteger}, {}, &services).doc("alignment", "0 left, 1 centre, 2 right for texts queued afterwards."));

    ScriptClassRegistry& classes = ScriptClassRegistry::instance();
    // Overlay is defined as a script subclass of Entity with createOverlay as its constructor. The
    // context is set on the class as well as on each method.
    ScriptClass* overlay = classes.define("Overlay", "Entity", createOverlay);
    overlay->constructorArguments = "name texturePath";
    overlay->description = "A textured screen rectangle; createOverlay loads its texture.";
    overlay->context = &services;
    overlay->addMethod(Method("setOverlayColor", setOverlayColor, {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("r g b a", "The overlay's colour (multiplies its texture)."));
    overlay->addMethod(Method("setOverlayUVs", setOverlayUVs,
                              {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat,
                               ScriptFloat, ScriptFloat},
                              {}, &services).doc("u0 v0 u1 v1 u2 v2 u3 v3", "The overlay's texture coordinates at its four corners."));
    overlay->addMethod(Method("renderOverlay", renderOverlay, {ScriptFloat, ScriptFloat, ScriptFloat, ScriptFloat}, {}, &services).doc("x y width height", "Draws the overlay now; position and size in 0..1 of the screen from the bottom left."));
    system.registerClass(overlay);
}

void registerImageScriptFunctions(IScriptSystem& system, IRenderServices& services) {
    // This is registered apart from the text functions, yet the screenshot handler needs the same
    // services context.
    system.registerFunction(Method("saveScreenshot", saveScreenshotFunction, {ScriptString}, {}, &services).doc("path", "Saves the window (with the texts queued so far) as PNG or JPEG by the name's ending."));
}

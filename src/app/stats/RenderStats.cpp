/*
 * Formats the renderer's counters, the video memory use, the shader count and the device's
 * counters into one monospaced page. text() is static and takes every input as an argument, so it
 * can build the page without any device. drawOverlay gathers those inputs from the context and
 * falls back to empty statistics, zero memory and zero shaders for any missing subsystem.
 */
#include "app/stats/RenderStats.h"

#include "base/util/StringUtil.h"
#include "render/device/IRenderDevice.h"
#include "render/scene/SceneRenderer.h"
#include "render/shader/ShaderBuilder.h"
#include "scenegraph/RenderStatistics.h"

#include <sstream>

std::string RenderStats::text(const RenderStatistics& s, const Memory& memory, int shadersBuilt,
                              const RenderDeviceCounters& device) {
    std::ostringstream out;
    // Without std::fixed, this gives two significant digits and matters only for the float ratio:
    // 5 lights over 2 objects prints 2.5, and 10 over 3 prints 3.3. The integers and the megabyte
    // strings, which arrive already formatted, are unaffected.
    out.precision(2);
    // Lights/Object shows 0 when there are no objects, so no division by zero happens. Total VRAM
    // adds the three byte counts before converting the sum to megabytes.
    out << "Render stats\n\n"
        << "Objects   " << s.objects << "\n"
        << "Materials " << s.materials << "\n"
        << "Lights    " << s.lights << "\n"
        << "Lights/Object " << (s.objects > 0 ? static_cast<float>(s.lights) / static_cast<float>(s.objects) : 0.0f)
        << "\n"
        << "Rendered VBs       " << s.vertexBuffers << "\n"
        << "Rendered triangles " << s.triangles << "\n"
        << "Rendered vertices  " << s.vertices << "\n\n"
        << "Textures       " << stringutil::formatMegabytes(static_cast<double>(memory.textures)) << " MB\n"
        << "Vertex buffers " << stringutil::formatMegabytes(static_cast<double>(memory.vertexBuffers)) << " MB\n"
        << "Index buffers  " << stringutil::formatMegabytes(static_cast<double>(memory.indexBuffers)) << " MB\n"
        << "Total VRAM     " << stringutil::formatMegabytes(static_cast<double>(memory.textures + memory.vertexBuffers + memory.indexBuffers)) << " MB\n\n"
        << "Shaders built: " << shadersBuilt << "\n\n"
        << "Uploaded detail cells  " << s.detailCellsUploaded << "  Total " << s.detailCellsTotal << "\n"
        << "Uploaded foliage cells " << s.foliageCellsUploaded << "  Total " << s.foliageCellsTotal << "\n"
        << "Shadow maps " << s.shadowMaps << "  Draw calls " << s.shadowDrawCalls << "\n"
        // What the device did for the whole last frame, texts included.
        << "\nDraw calls " << device.drawCalls << "\n"
        << "State changes " << device.stateChanges << "\n"
        << "Shader binds " << device.shaderBinds << "\n"
        << "Texture binds " << device.textureBinds << "\n";
    return out.str();
}

void RenderStats::drawOverlay(StatsContext& context) {
    // Used when the context has no renderer, so the page still lists every line with
    // default-constructed counters.
    const RenderStatistics none;
    // All three memory figures stay 0 when the context has no device.
    Memory memory;
    if (context.device) {
        memory.textures = context.device->getTextureMemory();
        memory.vertexBuffers = context.device->getVertexBufferMemory();
        memory.indexBuffers = context.device->getIndexBufferMemory();
    }
    const std::string page = text(context.renderer ? context.renderer->getStatistics() : none, memory,
                                  context.shaders ? context.shaders->getNumCompiled() : 0, context.deviceCounters);
    drawText(context, 0.01f, 0.96f, 0.018f, page, true);
}

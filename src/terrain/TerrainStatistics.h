#pragma once
#include <string>

struct RenderStatistics;

// The terrain lines of the statistics: for every terrain its patches per
// level of detail, then "Uploaded detail cells  n  Total m".
namespace terrainstatistics {

std::string detailCellsLine(const RenderStatistics& statistics);
std::string describe(const RenderStatistics& statistics);

}  // namespace terrainstatistics

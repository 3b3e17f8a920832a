#pragma once
// The geometry files of the pack, each written from one text source that
// holds several named sections:
//   firework shapes (.pt): point lists reaching out to 1, y down;
//   break-up shape sets (.2dg): pieces of triangles around an origin;
//   waypoint graphs (.spl): integer waypoints with undirected links.
// Each writes OUTDIR/<section name>.<ext> and throws SourceError on a mistake.
#include <string>

#include "TextSource.h"

namespace datagen {

void buildFireworkShapes(const TextSource& src, const std::string& outDir);
void buildShapeSets(const TextSource& src, const std::string& outDir);
void buildSplineGraphs(const TextSource& src, const std::string& outDir);

} // namespace datagen

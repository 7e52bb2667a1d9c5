/*
 * Passes Bullet's debug lines, with their colour dropped, to the current line list, drops them
 * when no list is set, and sends Bullet's warnings to the log.
 */
#include "physics/BulletDebugDrawer.h"

#include "base/util/Log.h"
#include "physics/BulletConversions.h"
#include "scenegraph/DebugLineList.h"

void BulletDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3&) {
    if (m_lines) m_lines->addLine(fromBullet(from), fromBullet(to));
}

void BulletDebugDrawer::reportErrorWarning(const char* text) { logger() << "Physics: " << (text ? text : "") << "\n"; }

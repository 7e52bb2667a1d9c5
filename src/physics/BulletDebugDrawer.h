/*
 * Declares a Bullet debug drawer that keeps only lines: contact points and 3D text are ignored. By
 * default it draws wireframes, constraints and constraint limits, and Bullet can change that
 * through setDebugMode.
 */
#pragma once
#include <LinearMath/btIDebugDraw.h>

class DebugLineList;

// Bullet's wireframes of shapes and joints as lines of the debug view.
class BulletDebugDrawer : public btIDebugDraw {
public:
    // With a null target, drawLine drops every line; the scene sets a target only for the length
    // of one debug draw.
    void setTarget(DebugLineList* lines) { m_lines = lines; }

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char* text) override;
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { m_mode = mode; }
    int getDebugMode() const override { return m_mode; }

private:
    DebugLineList* m_lines = nullptr;
    int m_mode = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;
};

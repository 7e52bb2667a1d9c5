#pragma once
#include "scenegraph/Geometry.h"

#include <vector>

class ActionListener;

// A geometry whose vertices or bounds change at run time; the shapes
// showing it are told so that they refresh their bounds.
class DynamicGeometry : public Geometry {
public:
    DynamicGeometry(const std::string& name, bool registerEntity, uint32_t kindFlags = 0);

    void addUser(ActionListener* shape);
    void removeUser(ActionListener* shape);
    const std::vector<ActionListener*>& getUsers() const { return m_users; }

protected:
    // Sends kGeometryChangedEvent to every shape showing this geometry.
    void notifyUsers();

private:
    std::vector<ActionListener*> m_users;
};

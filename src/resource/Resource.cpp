/*
 * Passes the name and registration flag to the entity part and stores the resource type.
 */
#include "resource/Resource.h"

Resource::Resource(const std::string& name, int resourceType, bool registerEntity)
    : Entity(name, registerEntity), m_resourceType(resourceType) {}

Resource::~Resource() = default;

/*
 * Bit values for the flags a PhysicsRBObject carries, and for the dirty bits that mark which of
 * its settings still have to reach the simulation. The kind flags are 0x2, 0x4 and 0x8, together
 * 0x0E. physicsdirty::kKind uses that same 0x0E, and its kCollision reuses 0x40, so a changed kind
 * or collision flag is marked by the bits it occupies among the flags.
 */
#pragma once
#include <cstdint>

// The physics flags of a node's physics object and the changes waiting
// to reach the simulation.
namespace physicsflags {

constexpr uint32_t kRigidBody = 0x1;
constexpr uint32_t kStatic = 0x2;
constexpr uint32_t kDynamic = 0x4;
constexpr uint32_t kKinematic = 0x8;
constexpr uint32_t kKindMask = kStatic | kDynamic | kKinematic;
constexpr uint32_t kCompound = 0x10;
constexpr uint32_t kCompoundChild = 0x20;
constexpr uint32_t kCollision = 0x40;
constexpr uint32_t kTrigger = 0x80;
constexpr uint32_t kIndependentChildren = 0x200;  // PhysicsObject::kFlagIndependentChildren
constexpr uint32_t kExplicitCenterOfMass = 0x20000;
constexpr uint32_t kDefault = kRigidBody | kCollision;

}  // namespace physicsflags

namespace physicsdirty {

constexpr uint32_t kKind = 0x0E;
constexpr uint32_t kCollision = 0x40;
constexpr uint32_t kReleased = 0x10000;
constexpr uint32_t kCollisionMask = 0x20000;
constexpr uint32_t kRestitution = 0x40000;
constexpr uint32_t kStaticFriction = 0x80000;
constexpr uint32_t kDynamicFriction = 0x100000;
constexpr uint32_t kMaterial = kRestitution | kStaticFriction | kDynamicFriction;
constexpr uint32_t kSkinWidth = 0x200000;
constexpr uint32_t kDensity = 0x400000;
constexpr uint32_t kCenterOfMass = 0x800000;
constexpr uint32_t kSolverIterations = 0x1000000;

}  // namespace physicsdirty

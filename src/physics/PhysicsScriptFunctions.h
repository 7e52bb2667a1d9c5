#pragma once

class IPhysicsServices;
class IScriptSystem;

// The physics script functions: the world's queries, time and reports
// (raycastAll ... removeContactReport, joint-break reports), the rigid
// body, joint-drive and wheel methods of TransformGroup, the joint and
// character-controller functions and the JointConstructor class. Register
// after the scene graph's functions.
void registerPhysicsScriptFunctions(IScriptSystem& system, IPhysicsServices& services);

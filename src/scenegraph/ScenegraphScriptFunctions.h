#pragma once

class IScriptSystem;

// The script classes Node, ScenegraphNode, RawTransformGroup,
// TransformGroup, Light, Camera and Shape with their methods, and the
// global functions of the render context (setRootNode, getRootNode,
// setCamera, getCamera, project, unProject). Register after the core
// script functions (the classes derive from "Entity").
void registerScenegraphScriptFunctions(IScriptSystem& system);

// Destroys the nodes scripts created (createTransformGroup, createCamera,
// clone) that are still alive and not linked anywhere; linked ones go with
// the subtree they are in. Call at shutdown before the scene root is
// destroyed.
void destroyScenegraphScriptNodes();

// Hands a node created for scripts (scene loading, clone) to the same
// shutdown clean-up.
void adoptScenegraphScriptNode(class Node* node);

#pragma once

class Camera;
class TransformGroup;

// The scene the engine starts with: a root TransformGroup "RootNode" as
// the render context's root, and the "default camera" (55 degrees, near
// 0.25, far 10000) under it as the active camera.
TransformGroup* createSceneRoot();
// Needs the root (createSceneRoot) to link under; without one the camera
// stays unlinked.
Camera* createDefaultCamera();
// Shutdown: destroys the unlinked nodes scripts created, then the root
// node with its subtree (when scripts have not deleted it), resets the
// render context and destroys every other node left without a parent.
void destroyScene();

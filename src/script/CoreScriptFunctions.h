#pragma once

class IScriptSystem;

// The script functions of the foundation: the Entity class, XML files,
// print, source, printCallstack, bitAND, getMD5 and getFiles.
void registerCoreScriptFunctions(IScriptSystem& system);

// Objects scripts create and own (XML files, …) until they delete them;
// those still alive at shutdown are destroyed here.
void adoptScriptObject(class Entity* entity);
void destroyScriptObjects();

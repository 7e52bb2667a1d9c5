/*
 * Defines the engine's base script interface: the Entity, Properties, XMLConfigFile and Resource
 * classes, plus global functions for XML files, logging, sourcing scripts, bit operations, MD5 and
 * folder listing. Each handler receives the entity it was called on (unused by globals) and a
 * ScriptCallFrame. It reads arguments from the frame and writes its result to slot 0; a handler
 * that writes nothing returns nil to the script. XML file objects that scripts create are recorded
 * by id in g_scriptObjects, so destroyScriptObjects can destroy those still alive at shutdown.
 */
#include "script/CoreScriptFunctions.h"

#include "base/io/FileSystem.h"
#include "base/util/Entity.h"
#include "base/util/EntityRegistry.h"
#include "base/util/Log.h"
#include "base/util/ScriptingActionListener.h"
#include "base/util/XMLConfigFile.h"
#include "platform/Platform.h"
#include "resource/Resource.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceType.h"
#include "script/IScriptSystem.h"
#include "script/Script.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

std::vector<int> g_scriptObjects;  // ids: a deleted object simply no longer resolves

// ---- Entity --------------------------------------------------------------

IScriptSystem& scripts(const ScriptCallFrame& frame) { return *frame.contextAs<IScriptSystem>(); }

void entityDelete(Entity* self, ScriptCallFrame&) {
    // The resource manager's holders keep their resources alive.
    if (!ResourceManager::instance().mayScriptDelete(self)) return;
    destroyEntity(self);
}

void entityGetClassName(Entity* self, ScriptCallFrame& frame) { frame.setString(0, self->getClassName()); }

// The table argument is optional; when absent the listener gets kNoReference and calls the global
// function of that name.
void entityAddDeleteListener(Entity* self, ScriptCallFrame& frame) {
    const char* function = frame.getString(0);
    if (!function) return;
    const int table = frame.isTable(1) ? frame.takeTable(1) : ScriptingActionListener::kNoReference;
    // The listener is created here and handed to the entity. The script keeps only the returned
    // id, which it later passes to removeDeleteListener.
    auto* listener = new ScriptingActionListener(scripts(frame), function, table);
    self->addDeleteListener(listener);
    frame.setInt(0, listener->getListenerId());
}

void entityRemoveDeleteListener(Entity* self, ScriptCallFrame& frame) {
    if (!frame.isNumber(0)) return;
    // A non-number id or an id with no listener does nothing.
    ScriptingActionListener* listener = ScriptingActionListener::find(frame.getInt(0));
    // The listener is destroyed only if this entity really held it, so an id belonging to another
    // entity's listener is left untouched.
    if (listener && self->removeDeleteListener(listener)) ScriptingActionListener::destroy(listener);
}

// ---- XML files ---------------------------------------------------------------

void createXMLFile(Entity*, ScriptCallFrame& frame) {
    const char* objectName = frame.getString(0);
    const char* fileName = frame.getString(1);
    const char* rootName = frame.getString(2);
    // All three names are required; if any is missing nothing is created and the script gets nil.
    if (!objectName || !fileName || !rootName) return;
    auto* file = new XMLConfigFile(objectName, fileName, rootName, true);
    // Adopted so that it is destroyed at shutdown if the script never deletes it.
    adoptScriptObject(file);
    frame.setInt(0, file->getId());
}

void loadXMLFile(Entity*, ScriptCallFrame& frame) {
    const char* objectName = frame.getString(0);
    const char* fileName = frame.getString(1);
    if (!objectName || !fileName) return;
    // This constructor takes the path before the object name, the reverse of the order
    // createXMLFile uses.
    auto* file = new XMLConfigFile(fileName, objectName, true);
    adoptScriptObject(file);
    frame.setInt(0, file->getId());
}

// Uses dynamic_cast so these methods do nothing, and return nil, when called on an entity that is
// not a Properties.
Properties* asProperties(Entity* self) { return dynamic_cast<Properties*>(self); }

void getXMLInt(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // getString serves as the existence test, so a missing key returns nil instead of a converted
    // default.
    if (p && key && p->getString(key)) frame.setInt(0, p->getInt(key));
}

void getXMLFloat(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // As in getXMLInt, a missing key gives nil rather than a number.
    if (p && key && p->getString(key)) frame.setFloat(0, p->getFloat(key));
}

void getXMLBool(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    if (p && key && p->getString(key)) frame.setBool(0, p->getBool(key));
}

void getXMLString(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // Gives nil for a missing key, a missing argument or an entity that is not a Properties.
    const char* value = p && key ? p->getString(key) : nullptr;
    if (value) frame.setString(0, value);
}

void setXMLInt(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // A value that is not a number is ignored rather than written as 0.
    if (p && key && frame.isNumber(1)) p->setInt(key, frame.getInt(1));
}

void setXMLFloat(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    if (p && key && frame.isNumber(1)) p->setFloat(key, frame.getFloat(1));
}

void setXMLBool(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // Only a real boolean is written; a number or string in that slot changes nothing.
    if (p && key && frame.isBoolean(1)) p->setBool(key, frame.getBool(1));
}

void setXMLString(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    const char* value = frame.getString(1);
    // A missing value is ignored, so this call cannot write an empty or null text.
    if (p && key && value) p->setString(key, value);
}

void hasXMLProperty(Entity* self, ScriptCallFrame& frame) {
    Properties* p = asProperties(self);
    const char* key = frame.getString(0);
    // Always answers with a boolean: false for a missing key or an entity that is not a
    // Properties.
    frame.setBool(0, p && key && p->hasProperty(key));
}

void saveXMLFile(Entity* self, ScriptCallFrame&) {
    // Does nothing on an entity that is not a Properties.
    if (Properties* p = asProperties(self)) p->save();
}

// ---- general -------------------------------------------------------------------

void print(Entity*, ScriptCallFrame& frame) {
    std::string line;
    // Prints at most six arguments, matching the six slots registered for print. Values are joined
    // with no separator, and nil, tables and functions add nothing.
    for (int i = 0; i < 6 && i < frame.argumentCount; ++i) {
        const ScriptValue& v = frame.values[i];
        switch (v.type) {
            case ScriptBoolean: line += v.b ? "true" : "false"; break;
            case ScriptInteger:
            // Integers are also read with getFloat, so both numeric kinds pass through the same
            // formatNumber.
            case ScriptFloat: line += formatNumber(frame.getFloat(i)); break;
            case ScriptString:
            case ScriptOwnedString: line += v.s; break;
            default: break;
        }
    }
    logger() << line << "\n";
}

void source(Entity*, ScriptCallFrame& frame) {
    const char* fileName = frame.getString(0);
    if (!fileName) return;
    ScriptDesc desc;
    // When a second string is given, the script runs in the environment table of that name.
    if (const char* environment = frame.getString(1)) desc.environmentName = environment;
    ResourceManager& manager = ResourceManager::instance();
    // A script already loaded under this name is not run again.
    if (!manager.loadAndKeep(fileName, resourcetype::Script, &desc, false))
        logger() << "Error: Can't load resource: " << fileName << "\n";
}

// The name passed is the one printCallstack logs as the function being called.
void printCallstack(Entity*, ScriptCallFrame& frame) { scripts(frame).printCallstack("printCallstack"); }

void bitAND(Entity*, ScriptCallFrame& frame) {
    // Both operands go through uint32_t, so the AND acts on the 32-bit patterns before the result
    // is turned back into int32_t. For example, -1 AND 255 gives 255.
    frame.setInt(0, static_cast<int32_t>(static_cast<uint32_t>(frame.getInt(0)) & static_cast<uint32_t>(frame.getInt(1))));
}

void getMD5(Entity*, ScriptCallFrame& frame) {
    const char* text = frame.getString(0);
    if (!text) return;
    // The input is a C string, so it ends at the first zero character.
    const std::string input = text;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // If the digest fails, nothing is written and the script gets nil.
    if (!EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr)) return;
    // The raw digest bytes, ending before the first zero byte.
    std::string result;
    for (unsigned i = 0; i < length && digest[i] != 0; ++i) result += static_cast<char>(digest[i]);
    frame.setString(0, result);
}

void getFiles(Entity*, ScriptCallFrame& frame) {
    const char* path = frame.getString(0);
    const char* callback = frame.getString(1);
    IScriptSystem& system = scripts(frame);
    // A missing path or callback gives a count of 0, not nil.
    if (!path || !callback) {
        frame.setInt(0, 0);
        return;
    }
    // With a table as argument 2, callFunction looks the callback up as a field of that table
    // instead of as a global.
    const int table = frame.isTable(2) ? frame.values[2].ref : IScriptSystem::kNoReference;
    const std::string function = callback;
    // Each entry calls the script function with (name, isDirectory) and expects no results; the
    // number getFiles returns becomes the script's result.
    frame.setInt(0, FileSystem::instance().getFiles(path, [&](const std::string& name, bool isDirectory) {
        // A fresh frame for each entry, so arguments from one call do not carry over to the next.
        ScriptCallFrame call;
        call.addString(name.c_str());
        call.addBool(isDirectory);
        system.callFunction(function, call, call.argumentCount, 0, table);
    }));
}

}  // namespace

// A null entity is ignored, and only the id is kept.
void adoptScriptObject(Entity* entity) {
    if (entity) g_scriptObjects.push_back(entity->getId());
}

void destroyScriptObjects() {
    std::vector<int> ids;
    // The list is swapped out first, so the global is empty while objects are destroyed. Anything
    // adopted during destruction lands in the new list rather than in the one being iterated.
    ids.swap(g_scriptObjects);
    for (int id : ids) destroyEntity(EntityRegistry::instance().lookup(id));
}

void registerCoreScriptFunctions(IScriptSystem& system) {
    // Each class names its parent (Properties under Entity, XMLConfigFile under Properties), and
    // each is registered only after its methods are added.
    ScriptClassRegistry& classes = ScriptClassRegistry::instance();

    ScriptClass* entity = classes.define("Entity", "");
    entity->description = "Every object a script can name by id.";
    // Each method passes &system as its context; scripts(frame) uses that context to reach the
    // script system.
    entity->addMethod(Method("delete", entityDelete, {}, {}, &system).doc("", "Destroys the entity (a node with its subtree); shared resources held elsewhere refuse."));
    entity->addMethod(Method("getClassName", entityGetClassName, {}, {ScriptString}, &system).doc("", "The entity's class name, e.g. \"TransformGroup\"."));
    // ScriptNil marks a slot of any type, as in print; the handler checks for a table itself.
    entity->addMethod(Method("addDeleteListener", entityAddDeleteListener, {ScriptString, ScriptNil}, {ScriptInteger}, &system).doc("function table", "Calls the named global function (or method of the table) when the entity is destroyed; returns the listener id."));
    entity->addMethod(Method("removeDeleteListener", entityRemoveDeleteListener, {ScriptInteger}, {}, &system).doc("listenerId", "Removes a delete listener added with addDeleteListener."));
    system.registerClass(entity);

    ScriptClass* properties = classes.define("Properties", "Entity");
    properties->description = "Settings read and written through key paths.";
    properties->addMethod(Method("getXMLInt", getXMLInt, {ScriptString}, {ScriptInteger}, &system).doc("key", "The integer at the key path (root.child(i).name#attribute) of an XML file."));
    properties->addMethod(Method("getXMLFloat", getXMLFloat, {ScriptString}, {ScriptFloat}, &system).doc("key", "The number at the key path of an XML file."));
    properties->addMethod(Method("getXMLBool", getXMLBool, {ScriptString}, {ScriptBoolean}, &system).doc("key", "True when the value at the key path is \"true\" in any letter case."));
    properties->addMethod(Method("getXMLString", getXMLString, {ScriptString}, {ScriptString}, &system).doc("key", "The text at the key path of an XML file, or nil."));
    properties->addMethod(Method("setXMLInt", setXMLInt, {ScriptString, ScriptInteger}, {}, &system).doc("key value", "Writes an integer at the key path, creating missing elements."));
    properties->addMethod(Method("setXMLFloat", setXMLFloat, {ScriptString, ScriptFloat}, {}, &system).doc("key value", "Writes a number at the key path, creating missing elements."));
    properties->addMethod(Method("setXMLBool", setXMLBool, {ScriptString, ScriptBoolean}, {}, &system).doc("key value", "Writes \"true\" or \"false\" at the key path, creating missing elements."));
    properties->addMethod(Method("setXMLString", setXMLString, {ScriptString, ScriptString}, {}, &system).doc("key value", "Writes a text at the key path, creating missing elements."));
    properties->addMethod(Method("hasXMLProperty", hasXMLProperty, {ScriptString}, {ScriptBoolean}, &system).doc("key", "True when the element of the key path exists."));
    system.registerClass(properties);

    ScriptClass* xmlFile = classes.define("XMLConfigFile", "Properties");
    xmlFile->description = "An XML file of settings (createXMLFile, loadXMLFile).";
    xmlFile->addMethod(Method("saveXMLFile", saveXMLFile, {}, {}, &system).doc("", "Writes the XML file to its path (atomically)."));
    system.registerClass(xmlFile);

    // Resources are entities too; scripts see them through the Entity methods.
    ScriptClass* resource = classes.define("Resource", "Entity");
    resource->description = "A named, shared resource (textures, scripts, samples).";
    system.registerClass(resource);

    system.registerFunction(Method("createXMLFile", createXMLFile, {ScriptString, ScriptString, ScriptString},
                                   {ScriptInteger}, &system).doc("objectName path rootName", "A new, empty XML file object (nothing is written until saveXMLFile); returns its id."));
    system.registerFunction(Method("loadXMLFile", loadXMLFile, {ScriptString, ScriptString}, {ScriptInteger}, &system).doc("objectName path", "Loads an XML file through the file loaders; returns its id."));
    // Six ScriptNil slots, which is why print handles at most six values.
    system.registerFunction(Method("print", print, {ScriptNil, ScriptNil, ScriptNil, ScriptNil, ScriptNil, ScriptNil}, {}, &system).doc("...", "Writes up to six values to the log, followed by a line break."));
    system.registerFunction(Method("source", source, {ScriptString, ScriptString}, {}, &system).doc("path environment", "Runs a script file once (in the named environment table when given)."));
    system.registerFunction(Method("printCallstack", printCallstack, {}, {}, &system).doc("", "Writes the Lua call stack to the log."));
    system.registerFunction(Method("bitAND", bitAND, {ScriptInteger, ScriptInteger}, {ScriptInteger}, &system).doc("a b", "The bitwise AND of two 32-bit integers."));
    system.registerFunction(Method("getMD5", getMD5, {ScriptString}, {ScriptString}, &system).doc("text", "The raw MD5 digest of the text (up to its first zero byte)."));
    system.registerFunction(Method("getFiles", getFiles, {ScriptString, ScriptString, ScriptNil}, {ScriptInteger}, &system).doc("path function table", "Calls function(name, isDirectory) for each entry of a folder; returns the count."));
}

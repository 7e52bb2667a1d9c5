#pragma once
#include "base/util/ActionListener.h"

#include <string>

// How listeners reach the script system without depending on it: every
// listener is made with the script system that calls it.
class IScriptCallbacks {
public:
    virtual ~IScriptCallbacks() = default;
    // Calls the global function `name` (a method of the table behind
    // `tableRef` when that is not kNoReference) with no arguments. Returns
    // true when the function returned the boolean true.
    virtual bool callListenerFunction(const std::string& name, int tableRef) = 0;
    virtual void releaseReference(int tableRef) = 0;
};

// An action listener that calls a named script function. Every one has a
// listener id (its own counter, from 0) by which scripts name it.
class ScriptingActionListener : public ActionListener {
public:
    static constexpr int kNoReference = -1;

    ScriptingActionListener(IScriptCallbacks& scripts, const std::string& functionName, int tableRef);
    ~ScriptingActionListener() override;

    void actionPerformed(Entity* source, ActionEvent event, int argument1, int argument2) override;

    int getListenerId() const { return m_listenerId; }
    const std::string& getFunctionName() const { return m_functionName; }
    int getTableReference() const { return m_tableRef; }

    // The live listener with this id, or null.
    static ScriptingActionListener* find(int listenerId);
    // Listeners are made with new by whoever registers them and end here:
    // when they are removed, have run out (timers) or at shutdown.
    static void destroy(ScriptingActionListener* listener);
    // At shutdown, while the script system still exists: destroys every
    // listener still alive, taking each out of the delete listener lists of
    // the entities that remain.
    static void destroyAll();

protected:
    // Calls the function; true when it returned the boolean true.
    bool callScript();

private:
    IScriptCallbacks& m_scripts;
    std::string m_functionName;
    int m_tableRef;
    int m_listenerId;
};

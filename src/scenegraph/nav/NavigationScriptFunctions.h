#pragma once

class IScriptSystem;

// createNavPath and the NavigationPath class: paths searched on a
// navigation mesh node and followed by arc length.
void registerNavigationScriptFunctions(IScriptSystem& system);

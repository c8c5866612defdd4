#pragma once
// Qt and KDE write their warnings to standard error; the helper never does.

namespace talvenor::kde_plugin {

// Routes every Qt message (KDE's logging categories included) away; call
// before the application object is made.
void silenceQt();

}  // namespace talvenor::kde_plugin

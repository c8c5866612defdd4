#pragma once
// Qt and KDE write their warnings to standard error; the helper never does.

namespace platform::akonadi {

// Routes every Qt message (KDE's logging categories included) away; call
// before the application object is made.
void silenceQt();

}  // namespace platform::akonadi

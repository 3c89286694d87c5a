#pragma once

// The desktop app recognises qx by the group that its executable is set to. We run without that group and take it back
// only to connect. The switch affects every thread, and a failure stops the program.
namespace qx::processprivilege {

// Remembers an effective group that differs from the real one, and changes to the real one.
void Drop();

// Changes to the remembered group, if there is one; group 0 counts as none.
void Restore();

}  // namespace qx::processprivilege

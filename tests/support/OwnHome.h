#pragma once

class QTemporaryDir;

// Points HOME and the XDG folders into `home`, so that what Qt's file dialogs
// keep for the user (their history) lands there however the test is started,
// from CTest or by hand.
void useOwnHome(const QTemporaryDir &home);
